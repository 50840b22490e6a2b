-- A million short strings built one by one in a loop, then cut and edited one by
-- one, joined into one text and split again.
local w = {}
for i = 1, 1000000 do w[#w + 1] = "w" .. tostring(i) .. "x" end
local t = 0
for i = 1, 1000000 do
  t = t + #string.sub(w[i], 2, 4) + #(string.gsub(w[i], "1", "one"))
end
local j = table.concat(w, ",")
local p = {}
for piece in string.gmatch(j .. ",", "([^,]*),") do p[#p + 1] = piece end
print(table.concat({#w, t, #j, #p, p[1000000]}, " "))
