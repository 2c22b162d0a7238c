DIMENSION arr(2)
arr(1) = 1
DO fill WITH @arr
? arr(1), arr(2), ALEN(arr)
PROCEDURE fill(taArr)
  taArr(2) = "filled"
ENDPROC
