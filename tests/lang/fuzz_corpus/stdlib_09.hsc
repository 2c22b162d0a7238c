? HTMLENCODE([<a href="x">&</a>]), URLENCODE("a b&c"), URLDECODE("a+b%26c")
