? .T., .F., .Y., .N., .NULL., ISNULL(.NULL.)
? .NULL. + 1, .F. AND .NULL., .T. OR .NULL., VARTYPE(.NULL. = 1)
