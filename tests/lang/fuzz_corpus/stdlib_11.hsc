x = FILETOSTR("/nonexistent/file.txt")
