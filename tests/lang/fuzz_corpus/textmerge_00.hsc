name = "World"
TEXT TO lcOut TEXTMERGE NOSHOW
Hello <<name>>!
Sum: <<1+2>>
ENDTEXT
? lcOut
