o = CREATEOBJECT("Empty")
ADDPROPERTY(o, "inner", CREATEOBJECT("Empty"))
ADDPROPERTY(o.inner, "value", 42)
o.inner.value = o.inner.value + 1
? o.inner.value
