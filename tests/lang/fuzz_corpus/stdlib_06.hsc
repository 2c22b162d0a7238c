? LEN("a", "b")
