# Calls through a global variable: a function calls the function value a global holds.
def inc(x):
    return x + 1


g = inc


def apply_n(n):
    s = 0
    for i in range(1, n + 1):
        s = g(s)
    return s

print(apply_n(3000000))
