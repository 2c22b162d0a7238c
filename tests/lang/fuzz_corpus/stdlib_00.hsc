? LEN("abc"), LEFT("hello", 2), RIGHT("hello", 3), SUBSTR("hello", 2, 3), SUBSTR("hello", 4)
? AT("l", "hello"), AT("l", "hello", 2), ATC("L", "hello"), RAT("l", "hello"), OCCURS("l", "hello")
? UPPER("aB"), LOWER("aB"), PROPER("hello wORLD"), "[" + TRIM("a  ") + "]", "[" + LTRIM("  a") + "]", "[" + ALLTRIM("  a  ") + "]"
? PADL("7", 3, "0"), PADR("ab", 4, "."), PADC("x", 5, "*"), "[" + SPACE(2) + "]", REPLICATE("ab", 3)
? STRTRAN("a-b-c", "-", "+"), STRTRAN("a-b-c", "-"), STRTRAN("aAa", "a", "x", 1, 9, 1), CHRTRAN("abc", "ab", "x")
? STUFF("hello", 2, 3, "EY"), CHR(65), ASC("A"), STR(3.14159, 6, 2), "[" + STR(42) + "]", VAL("12.5") + 1
? TRANSFORM(12.5), TRANSFORM(1234.5, "9,999.99"), TRANSFORM("abc", "@!"), TRANSFORM(.T.)
? STREXTRACT("<a>x</a>", "<a>", "</a>"), GETWORDCOUNT("one two  three"), GETWORDNUM("one two three", 2)
? INLIST(2, 1, 2, 3), INLIST("b", "a", "c"), BETWEEN(5, 1, 10), LIKE("a*c", "abbc"), LIKE("a?c", "abbc")
