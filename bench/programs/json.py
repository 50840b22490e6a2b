# 200,000 records written as one JSON text and read back.
import json
n = 200000
recs = []
for i in range(1, n + 1):
    recs.append({"id": i, "name": "user" + str(i), "tags": ["a", "b\n"], "score": i * 3, "ok": i % 2 == 0})
t = json.dumps(recs, separators=(",", ":"))
v = json.loads(t)
print(len(t), len(v), v[n - 1]["name"], v[12345]["score"])
