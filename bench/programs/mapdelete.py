# 200,000 string keys inserted into a dict, every second one deleted, the rest read back.
def work(n):
    m = {}
    for i in range(1, n + 1):
        m["key" + str(i)] = i
    for i in range(2, n + 1, 2):
        del m["key" + str(i)]
    t = 0
    for i in range(1, n + 1, 2):
        t = t + m["key" + str(i)]
    return len(m) + t
print(work(200000))
