TRY
  x = undefinedVar + 1
CATCH TO oErr
  ? oErr.ErrorNo, oErr.LineNo, oErr.LineContents
  ? oErr.Message
FINALLY
  ? "finally"
ENDTRY
