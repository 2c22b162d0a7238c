o = CREATEOBJECT("Child")
? o.Name(), o.Base(), o.cKind
DEFINE CLASS Parent AS Custom
  cKind = "parent"
  FUNCTION Name
    RETURN "P"
  ENDFUNC
  FUNCTION Base
    RETURN "base"
  ENDFUNC
ENDDEFINE
DEFINE CLASS Child AS Parent
  cKind = "child"
  FUNCTION Name
    RETURN "C" + DODEFAULT()
  ENDFUNC
ENDDEFINE
