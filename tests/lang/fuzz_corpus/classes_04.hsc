o = CREATEOBJECT("Empty")
ADDPROPERTY(o, "Alpha", 1)
ADDPROPERTY(o, "Beta", "b")
? PEMSTATUS(o, "Alpha", 5), PEMSTATUS(o, "Gamma", 5), AMEMBERS(arr, o), arr(1), arr(2)
REMOVEPROPERTY(o, "Alpha")
? PEMSTATUS(o, "Alpha", 5), o.Beta
