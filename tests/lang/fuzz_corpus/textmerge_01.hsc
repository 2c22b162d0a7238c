TEXT TO lcOut NOSHOW
Hello <<name>>
ENDTEXT
? lcOut
