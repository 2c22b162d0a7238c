o = CREATEOBJECT("Empty")
ADDPROPERTY(o, "cName", "")
WITH o
  .cName = "set in with"
  ? .cName
ENDWITH
