i = 0
s = ""
DO WHILE .T.
  i = i + 1
  IF i = 2
    LOOP
  ENDIF
  IF i > 4
    EXIT
  ENDIF
  s = s + TRANSFORM(i)
ENDDO
? s
