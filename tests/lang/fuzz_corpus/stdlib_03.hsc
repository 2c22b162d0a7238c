x = 5
? TYPE("x"), TYPE("nope"), TYPE("1 +"), TYPE("'a'"), VARTYPE(x), VARTYPE(.NULL.), VARTYPE(.NULL., .T.)
? EMPTY(""), EMPTY("  "), EMPTY(0), EMPTY(.F.), EMPTY("a"), NVL(.NULL., 3), EVL("", "e"), EVL(0, 7), IIF(x > 1, "y", "n")
