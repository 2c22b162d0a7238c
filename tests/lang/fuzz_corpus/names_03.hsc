x = 1
DO bump
? x
PROCEDURE bump
  x = x + 1
ENDPROC
