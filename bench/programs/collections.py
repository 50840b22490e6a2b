# Array and map work: appending, indexed reads and writes, keyed stores and reads.
def work(n):
    a = []
    for i in range(n):
        a.append(i * 2)
    for i in range(n):
        a[i] = a[i] + 1
    total = 0
    for i in range(n):
        total = total + a[i]
    m = {}
    for i in range(1000):
        m["k" + str(i)] = i
    for r in range(n // 1000):
        for i in range(0, 1000, 7):
            total = total + m["k" + str(i)]
    return total

print(work(1000000))
