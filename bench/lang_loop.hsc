* Numeric work and string building: the same program as lang_loop.lua and lang_loop.py.
LPARAMETERS tnCount
LOCAL i, lnTotal, lcText
lnTotal = 0
lcText = ""
FOR i = 1 TO tnCount
  lnTotal = lnTotal + MOD(i * 3, 7) + i / 4
  lcText = lcText + CHR(65 + MOD(i, 26))
ENDFOR
RETURN LEN(lcText) + lnTotal
