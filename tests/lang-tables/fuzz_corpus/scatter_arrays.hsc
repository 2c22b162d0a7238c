SELECT a
INSERT INTO a VALUES (4, "Bob", 1, "memo text")
SCATTER TO la
? ALEN(la), la[1], la[2], la[3]
SCATTER MEMO TO lb
? ALEN(lb), lb[4]
SCATTER FIELDS who, id TO lc BLANK
? ALEN(lc), "[" + lc[1] + "]", lc[2]
la[1] = 7
la[2] = "Ann"
GATHER FROM la
? id, who, notes
lb[4] = "new memo"
DIMENSION ld(1)
ld[1] = 9
GATHER FROM ld
? id, who
GATHER FROM lb MEMO
? id, who, notes
TRY
  GATHER FROM nothere
CATCH TO e
  ? e.ErrorNo
ENDTRY
la[1] = "text"
TRY
  GATHER FROM la
CATCH TO e
  ? e.ErrorNo, id
ENDTRY
