DIMENSION a(3)
a(1) = "x"
a(2) = "y"
a(3) = "z"
s = ""
FOR EACH v IN a
  s = s + v
ENDFOR
o = CREATEOBJECT("Empty")
ADDPROPERTY(o, "p1", 1)
ADDPROPERTY(o, "p2", 2)
n = 0
FOR EACH v IN o
  n = n + v
ENDFOR
? s, n
