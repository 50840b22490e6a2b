-- A million short strings built in a loop, then cut, edited, joined into one text
-- and split again.
local n = 1000000
local w, m, r = {}, {}, {}
for i = 1, n do w[i] = "w" .. tostring(i) .. "x" end
for i = 1, n do m[i] = string.sub(w[i], 2, 4) end
for i = 1, n do r[i] = (string.gsub(w[i], "1", "one")) end
local j = table.concat(w, ",")
local p = {}
for piece in string.gmatch(j .. ",", "([^,]*),") do p[#p + 1] = piece end
print(table.concat({#w, w[n], m[12346], r[11], #j, #p, p[n]}, " "))
