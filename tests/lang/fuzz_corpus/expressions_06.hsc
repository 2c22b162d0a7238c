DIMENSION a(3)
a[2] = [two]
? a[2], a(2), LEN([x]) + ALEN(a)
