? "before"
ERROR "stop here"
? "not reached"
