INDEX ON id TAG id
SELECT b
SET RELATION TO id INTO a
GO TOP
SCAN
  ?? TRANSFORM(bid) + ":" + IIF(EOF("a"), "-", ALLTRIM(a.who)) + " "
ENDSCAN
?
GO 2
? a.who
SKIP IN a
? a.who
? a.who
SKIP
? a.who, FOUND("a")
SET RELATION OFF INTO a
SKIP
? bid, a.who
SET RELATION TO n INTO b
? b.bid
SKIP
? b.bid
SET RELATION TO
SKIP -1
? b.bid
TRY
  SET RELATION TO nofield INTO b
CATCH TO e
  ? e.ErrorNo
ENDTRY
TRY
  SET RELATION TO n INTO nothere
CATCH TO e
  ? e.ErrorNo
ENDTRY
SELECT a
SET ORDER TO
SELECT num
TRY
  SET RELATION TO "x" INTO a
CATCH TO e
  ? e.ErrorNo
ENDTRY
