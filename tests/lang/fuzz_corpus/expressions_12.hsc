x = 1 + ;
    2 + ;
    3   && a comment
* a comment line
NOTE another comment
? x
