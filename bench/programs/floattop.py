# A float accumulation at top level: globals, integer times float.
S = 0.0
for I in range(1, 10000001):
    S = S + I * 0.5
print(int(S))
