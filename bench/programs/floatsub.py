# The same float accumulation inside a function: locals.
def work(n):
    s = 0.0
    for i in range(1, n + 1):
        s = s + i * 0.5
    print(int(s))
work(10000000)
