* Per-operation costs: each loop runs a million times; run with varnex exec bench/lang_ops.hsc.
LOCAL i, t, o, x, n
n = 1000000
o = CREATEOBJECT("K")
t = SECONDS()
FOR i = 1 TO n
ENDFOR
? "empty for", (SECONDS() - t) * 1000
t = SECONDS()
x = 0
FOR i = 1 TO n
  x = x + 1
ENDFOR
? "x = x + 1", (SECONDS() - t) * 1000
t = SECONDS()
FOR i = 1 TO n
  o.Noop()
ENDFOR
? "o.Noop()", (SECONDS() - t) * 1000
t = SECONDS()
FOR i = 1 TO n
  o.One(i)
ENDFOR
? "o.One(i)", (SECONDS() - t) * 1000
t = SECONDS()
FOR i = 1 TO n
  x = o.nV
ENDFOR
? "x = o.nV", (SECONDS() - t) * 1000
t = SECONDS()
FOR i = 1 TO n
  o.nV = i
ENDFOR
? "o.nV = i", (SECONDS() - t) * 1000
t = SECONDS()
FOR i = 1 TO n
  x = udf(i)
ENDFOR
? "udf(i)", (SECONDS() - t) * 1000
FUNCTION udf(a)
  RETURN a
ENDFUNC
DEFINE CLASS K AS Custom
  nV = 0
  PROCEDURE Noop
  ENDPROC
  PROCEDURE One(a)
  ENDPROC
ENDDEFINE
