# A million scattered integers sorted (NumPy), and 200,000 texts made of them sorted.
import numpy as np
n = 1000000
a = (np.arange(1, n + 1, dtype=np.int64) * 2654435761) % 4294967296
s = np.sort(a)
t = sorted(["k" + str(x) for x in a[:200000].tolist()])
print(s[0], s[n // 2], s[n - 1], t[0], t[100000], t[199999])
