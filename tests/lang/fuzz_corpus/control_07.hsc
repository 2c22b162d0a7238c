TRY
  DO deep
CATCH TO e
  ? e.ErrorNo, e.Procedure
ENDTRY
PROCEDURE deep
  ERROR 1098
ENDPROC
