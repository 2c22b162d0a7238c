? "Smithson" = "Smith", "Smith" = "Smithson", "abc" = "", "" = "abc"
? "Smith" == "Smith", "Smithson" == "Smith", "ab " = "ab"
SET EXACT ON
? "Smithson" = "Smith", "ab  " = "ab", "abc" = ""
? "a" $ "cat", "z" $ "cat", "Cat" $ "cat"
