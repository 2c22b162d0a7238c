? JUSTFNAME("c:\dir\file.txt"), JUSTPATH("/a/b/c.hsc"), JUSTEXT("x.tar.gz"), JUSTSTEM("/a/b.c")
? FORCEEXT("/a/b.txt", "hcb"), FORCEPATH("x.txt", "/tmp"), ADDBS("/tmp"), LEN(UNIQUENAME()), LEFT(UNIQUENAME(), 1)
? FILE("/nonexistent/file"), FILE(FULLPATH("."))
