# Method calls on objects of a user type.
class Counter:
    def __init__(self):
        self.n = 0

    def add(self, d):
        self.n = self.n + d

    def value(self):
        return self.n


def work(rounds):
    c = Counter()
    for i in range(1, rounds + 1):
        c.add(i % 3)
    return c.value()

print(work(3000000))
