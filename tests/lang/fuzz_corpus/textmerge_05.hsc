TEXT TO lcOut NOSHOW PRETEXT 1
    indented
ENDTEXT
? "[" + lcOut + "]"
