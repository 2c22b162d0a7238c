DO makeIt
? TYPE("lcMade")
PROCEDURE makeIt
  lcMade = "x"
  ? TYPE("lcMade")
ENDPROC
