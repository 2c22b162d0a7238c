x = "v"
? TEXTMERGE("[<<x>>]")
? TEXTMERGE("<<nope>>")
