? findIt()
FUNCTION findIt
  FOR i = 1 TO 10
    DO WHILE .T.
      IF i = 3
        RETURN i * 10
      ENDIF
      EXIT
    ENDDO
  ENDFOR
  RETURN -1
ENDFUNC
