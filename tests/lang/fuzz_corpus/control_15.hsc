x = nofunc(1)
