# Method calls on an object held in a top-level (module) variable.
class Counter:
    def __init__(self):
        self.n = 0

    def add(self, d):
        self.n = self.n + d

    def value(self):
        return self.n


C = Counter()
for I in range(1, 3000001):
    C.add(I % 3)
print(C.value())
