x = 1
DO loc
? x
PROCEDURE loc
  LOCAL x
  x = 99
ENDPROC
