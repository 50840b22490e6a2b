# String building: many small pieces joined one by one, and their lengths.
def build(n):
    s = ""
    count = 0
    for i in range(1, n + 1):
        piece = "item" + str(i % 100) + ";"
        s = s + piece
        count = count + len(piece)
        if len(s) > 1000:
            s = ""
    return count

print(build(3000000))
