SELECT name FROM customers WHERE name = "B" INTO CURSOR q
