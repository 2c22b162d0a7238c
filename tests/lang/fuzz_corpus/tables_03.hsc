? RECNO()
