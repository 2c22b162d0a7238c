? noReturn()
FUNCTION noReturn
ENDFUNC
