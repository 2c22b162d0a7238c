x = 5
IF x > 3
  ? "big"
ELSE
  ? "small"
ENDIF
IF x > 10 THEN
  ? "huge"
ENDIF
