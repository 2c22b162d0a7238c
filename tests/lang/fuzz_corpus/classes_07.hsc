o = CREATEOBJECT("NoSuchClass")
