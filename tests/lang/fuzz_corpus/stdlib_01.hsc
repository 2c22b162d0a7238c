? INT(3.7), INT(-3.7), ROUND(3.14159, 2), ROUND(2.5, 0), ABS(-3), MOD(7, 3), MOD(-7, 3)
? MAX(1, 5, 3), MIN(4, 2, 8), SQRT(16), CEILING(1.2), FLOOR(1.8), SIGN(-5), SIGN(0)
? MAX("a", "b"), EXP(0), LOG(1), BETWEEN(RAND(), 0, 1)
