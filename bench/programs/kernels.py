# Element-wise arithmetic and a reduction over 1,000,000 integers, 200 times, in NumPy.
import numpy as np
a = np.arange(1, 1000001, dtype=np.int64)
t = 0
for r in range(200):
    t += int(np.sum(a * 2 + 1))
print(t)
