DO mk
? gcPub
PROCEDURE mk
  PUBLIC gcPub
  gcPub = "pub"
ENDPROC
