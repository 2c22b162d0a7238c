* Method calls on an object: the same program as lang_methods.lua and lang_methods.py.
LPARAMETERS tnCount
LOCAL loCounter, i
loCounter = CREATEOBJECT("Counter")
FOR i = 1 TO tnCount
  loCounter.Add(i)
ENDFOR
RETURN loCounter.Total()

DEFINE CLASS Counter AS Custom
  nValue = 0
  nCalls = 0
  PROCEDURE Add(tn)
    THIS.nValue = THIS.nValue + tn
    THIS.nCalls = THIS.nCalls + 1
  ENDPROC
  FUNCTION Total
    RETURN THIS.nValue + THIS.nCalls
  ENDFUNC
ENDDEFINE
