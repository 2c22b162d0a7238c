x = "outer"
DO hide
? x
PROCEDURE hide
  PRIVATE x
  x = "inner"
  ? x
ENDPROC
