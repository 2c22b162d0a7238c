s = ""
DO WHILE .T.
  s = s + "abcdefghij"
ENDDO
