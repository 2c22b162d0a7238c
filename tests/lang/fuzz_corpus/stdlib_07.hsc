? SUBSTR("a")
