x = 1
RELEASE x
? TYPE("x")
