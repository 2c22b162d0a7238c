DIMENSION a(4)
a(1) = "d"
a(2) = "b"
a(3) = "a"
a(4) = "c"
? ASCAN(a, "b"), ASCAN(a, "z")
=ASORT(a)
? a(1) + a(2) + a(3) + a(4)
=ASORT(a, 1, -1, 1)
? a(1) + a(4)
=ACOPY(a, b)
? ALEN(b), b(1)
=ADEL(a, 1)
? a(1), a(4)
=AINS(a, 1)
? a(1), a(2)
? ALINES(la, "x" + CHR(13) + CHR(10) + "y"), la(2)
