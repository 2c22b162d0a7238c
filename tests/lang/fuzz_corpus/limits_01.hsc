? down(20)
FUNCTION down(n)
  IF n = 0
    RETURN 0
  ENDIF
  RETURN down(n - 1)
ENDFUNC
