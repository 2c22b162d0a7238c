TRY
  ERROR "custom failure"
CATCH TO e
  ? e.ErrorNo, e.Message
ENDTRY
TRY
  ERROR 11
CATCH TO e
  ? e.ErrorNo
ENDTRY
