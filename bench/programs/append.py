# 800,000 one-character appends to one string.
S = ""
for I in range(800000):
    S = S + "x"
print(len(S))
