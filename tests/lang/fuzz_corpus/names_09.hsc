STORE 7 TO a, b, c
? a + b + c
