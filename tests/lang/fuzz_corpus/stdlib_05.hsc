? LEFT(1, 2)
