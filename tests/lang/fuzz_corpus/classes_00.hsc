o = CREATEOBJECT("Counter", 5)
o.Add(3)
o.Add(2)
? o.nValue, o.Describe()
DEFINE CLASS Counter AS Custom
  nValue = 0
  cLabel = "count"
  PROCEDURE Init(tnStart)
    THIS.nValue = tnStart
  ENDPROC
  PROCEDURE Add(tn)
    THIS.nValue = THIS.nValue + tn
  ENDPROC
  FUNCTION Describe
    RETURN THIS.cLabel + "=" + TRANSFORM(THIS.nValue)
  ENDFUNC
ENDDEFINE
