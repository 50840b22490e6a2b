# 200,000 rows of five cells written to a CSV file and read back, the columns
# converted to their types.
import csv, os, tempfile
n = 200000
rows = []
for i in range(1, n + 1):
    rows.append([i, "name" + str(i), i * 0.25, i % 7, "x y"])
fd, path = tempfile.mkstemp(suffix=".csv")
with os.fdopen(fd, "w", newline="") as f:
    csv.writer(f).writerows(rows)
with open(path, newline="") as f:
    b = [[int(r[0]), r[1], float(r[2]), int(r[3]), r[4]] for r in csv.reader(f)]
os.unlink(path)
t = 0
q = 0
for r in b:
    t = t + r[0] + r[3]
    q = q + r[2]
print(len(b), t, int(q), b[n - 1][1], b[0][4])
