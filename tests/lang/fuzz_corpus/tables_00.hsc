USE customers ALIAS cust SHARED
