# Direct calls: the same calls as paramcall, of the function by its name.
def inc(x):
    return x + 1


def inc_n(n):
    s = 0
    for i in range(1, n + 1):
        s = inc(s)
    return s

print(inc_n(3000000))
