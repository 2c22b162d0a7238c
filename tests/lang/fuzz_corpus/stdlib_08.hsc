x = 1
? ALEN(x)
