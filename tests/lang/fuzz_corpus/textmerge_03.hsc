SET TEXTMERGE DELIMITERS TO "{{", "}}"
x = 5
TEXT TO lcOut TEXTMERGE NOSHOW
x is {{x}} and <<x>>
ENDTEXT
? lcOut
