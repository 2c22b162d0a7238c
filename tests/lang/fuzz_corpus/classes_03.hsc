o = CREATEOBJECT("Noisy")
o = .NULL.
? "after"
DEFINE CLASS Noisy AS Custom
  PROCEDURE Destroy
    ? "destroyed"
  ENDPROC
ENDDEFINE
