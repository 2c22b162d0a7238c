DO greet WITH "you"
PROCEDURE greet(who)
  ? "hello " + who
ENDPROC
