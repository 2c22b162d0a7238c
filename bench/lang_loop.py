# Numeric work and string building: the same program as lang_loop.hsc.
import sys
import time


def run(n):
    total = 0
    text = ""
    for i in range(1, n + 1):
        total = total + (i * 3) % 7 + i / 4
        text += chr(65 + i % 26)
    return len(text) + total


n, reps = int(sys.argv[1]), int(sys.argv[2])
t0 = time.perf_counter()
for _ in range(reps):
    run(n)
print("%.9f" % ((time.perf_counter() - t0) / reps))
