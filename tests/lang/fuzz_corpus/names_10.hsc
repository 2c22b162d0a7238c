DIMENSION a(2,3)
a(1,2) = "x"
? ALEN(a), ALEN(a,1), ALEN(a,2), a(1,2), a[4]
LOCAL laRows(3), lnCount
laRows = 0
? laRows(3), TYPE("lnCount")
DIMENSION a(4)
? ALEN(a), a(2)
