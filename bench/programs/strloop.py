# A million short strings built one by one in a loop, then cut and edited one by
# one, joined into one text and split again.
w = []
for i in range(1, 1000001):
    w.append("w" + str(i) + "x")
t = 0
for i in range(1000000):
    t = t + len(w[i][1:4]) + len(w[i].replace("1", "one"))
j = ",".join(w)
p = j.split(",")
print(len(w), t, len(j), len(p), p[999999])
