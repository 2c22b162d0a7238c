TRY
  ERROR "x"
FINALLY
  ? "cleanup"
ENDTRY
