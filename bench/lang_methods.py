# Method calls on an object: the same program as lang_methods.hsc.
import sys
import time


class Counter:
    def __init__(self):
        self.value = 0
        self.calls = 0

    def add(self, n):
        self.value = self.value + n
        self.calls = self.calls + 1

    def total(self):
        return self.value + self.calls


def run(n):
    c = Counter()
    for i in range(1, n + 1):
        c.add(i)
    return c.total()


n, reps = int(sys.argv[1]), int(sys.argv[2])
t0 = time.perf_counter()
for _ in range(reps):
    run(n)
print("%.9f" % ((time.perf_counter() - t0) / reps))
