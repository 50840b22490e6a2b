# 100,000 string keys inserted into a dict, then read back twice.
def work(n):
    m = {}
    for i in range(1, n + 1):
        m["key" + str(i)] = i
    t = 0
    for r in range(2):
        for i in range(1, n + 1):
            t = t + m["key" + str(i)]
    return t
print(work(100000))
