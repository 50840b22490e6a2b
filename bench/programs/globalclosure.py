# Calls of a closure through a global variable: the calls of globalcall, of a function
# that captured the step it adds.
def make_step(k):
    return lambda x: x + k


g = make_step(1)


def apply_n(n):
    s = 0
    for i in range(1, n + 1):
        s = g(s)
    return s

print(apply_n(3000000))
