x = 0
DO WHIL x < 3
  x = x + 1
ENDD
IF x = 3
  ? "three"
ENDI
RETU
