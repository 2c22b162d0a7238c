LOCAL lnLocal
lnLocal = 1
lcPriv = "p"
? seeIt()
FUNCTION seeIt
  RETURN TYPE("lnLocal") + TYPE("lcPriv") + lcPriv
ENDFUNC
