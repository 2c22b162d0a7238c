s = ""
FOR i = 1 TO 10 STEP 3
  s = s + TRANSFORM(i) + ","
NEXT
FOR i = 3 TO 1 STEP -1
  s = s + TRANSFORM(i)
ENDFOR
? s, i
