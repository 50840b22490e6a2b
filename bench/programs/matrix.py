# Products of 500 x 500 matrices with their transposes, ten times over, in NumPy.
import numpy as np
n = 500
a = (np.arange(1, n * n + 1) % 17).reshape(n, n).astype(np.float64)
t = 0
for r in range(1, 11):
    b = a @ a.T
    t += int(np.sum(b[r]))
    a = np.fmod(b, 13)
print(t)
