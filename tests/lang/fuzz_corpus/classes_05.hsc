o = CREATEOBJECT("Empty")
? o.nothing
