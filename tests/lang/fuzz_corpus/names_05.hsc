name = "var"
? m.name
