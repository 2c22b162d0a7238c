e = CREATEOBJECT("HostEvaluator")
? e.Evaluate("1 + 1"), e.lError
x = e.Evaluate("1 + nope")
? e.lError, e.nError, e.cErrorCode
? e.TypeOf("nope"), e.TypeOf("1")
