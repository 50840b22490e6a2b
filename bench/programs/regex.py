# A text of 200,000 lines searched and edited with regular expressions.
import re
n = 200000
t = "\n".join("user" + str(i) + "@host" + str(i % 97) + ".example.com visited /page/" + str(i % 13) + " at 12:" + str(i % 60)
              for i in range(1, n + 1))
e = re.findall(r"[a-z]+[0-9]+@[a-z0-9]+\.example\.com", t)
r = re.sub(r"/page/([0-9]+)", r"/p/\1", t)
d = re.findall(r"[0-9]+", r)
print(len(t), len(e), e[n - 1], len(r), len(d), d[len(d) - 1])
