# Calls of a closure through a parameter: the calls of paramcall, of a function that
# captured the step it adds.
def make_step(k):
    return lambda x: x + k


def apply_n(f, n):
    s = 0
    for i in range(1, n + 1):
        s = f(s)
    return s

print(apply_n(make_step(1), 3000000))
