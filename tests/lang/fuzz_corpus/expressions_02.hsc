? "a" + 'b' + [c], "it's", 'say "hi"', [a "b" 'c']
? "abc   " - "def", LEN("abc   " - "def")
