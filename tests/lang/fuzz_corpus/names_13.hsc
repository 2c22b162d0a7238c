a = 1
b = 1
=change(a, @b)
? a, b
FUNCTION change(x, y)
  x = 10
  y = 20
ENDFUNC
