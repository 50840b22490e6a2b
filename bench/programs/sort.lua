-- A million scattered integers sorted, and 200,000 texts made of them sorted.
local n = 1000000
local a, t = {}, {}
for i = 1, n do a[i] = (i * 2654435761) % 4294967296 end
for i = 1, 200000 do t[i] = "k" .. tostring(a[i]) end
table.sort(a)
table.sort(t)
print(table.concat({a[1], a[math.floor(n / 2) + 1], a[n], t[1], t[100001], t[200000]}, " "))
