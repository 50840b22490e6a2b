# Calls through a parameter: a function calls the function value it was given.
def inc(x):
    return x + 1


def apply_n(f, n):
    s = 0
    for i in range(1, n + 1):
        s = f(s)
    return s

print(apply_n(inc, 3000000))
