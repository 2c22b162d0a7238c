d = {^2026-12-22}
? d, d + 10, d - 1, {^2027-01-01} - d, DTOS(d)
t = {^2026-12-22 14:05:00}
? t, t + 60, EMPTY({}), YEAR(d), MONTH(d), DAY(d)
? d < {^2027-01-01}, VARTYPE(d), VARTYPE(t)
