# Nested numeric loops over integers and floats.
def work(n):
    total = 0
    x = 0.0
    for i in range(1, n + 1):
        for j in range(1, 1001):
            total = total + (i * j) % 7
            x = x + 0.5
    return total + x

print("%d" % work(10000))
