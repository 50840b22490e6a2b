# 800,000 one-character appends to one string.
def build(n):
    s = ""
    for i in range(n):
        s = s + "x"
    return len(s)
print(build(800000))
