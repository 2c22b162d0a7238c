x = 5
? x.prop
