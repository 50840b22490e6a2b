# A million short strings built from a range, then cut, edited, joined into one
# text and split again.
n = 1000000
w = ["w" + str(i) + "x" for i in range(1, n + 1)]
m = [s[1:4] for s in w]
r = [s.replace("1", "one") for s in w]
j = ",".join(w)
p = j.split(",")
print(len(w), w[n - 1], m[12345], r[10], len(j), len(p), p[n - 1])
