? recurse(1)
FUNCTION recurse(n)
  RETURN recurse(n + 1)
ENDFUNC
