-- 200,000 rows of five cells written to a CSV file and read back, the columns
-- converted to their types.
local n = 200000
local rows = {}
for i = 1, n do rows[i] = {i, "name" .. i, i * 0.25, i % 7, "x y"} end
local path = os.tmpname()
local f = io.open(path, "w")
for _, r in ipairs(rows) do
  f:write(r[1], ",", r[2], ",", string.format("%.17g", r[3]), ",", r[4], ",", r[5], "\n")
end
f:close()
local b = {}
for line in io.lines(path) do
  local c1, c2, c3, c4, c5 = line:match("^([^,]*),([^,]*),([^,]*),([^,]*),([^,]*)$")
  b[#b + 1] = {tonumber(c1), c2, tonumber(c3), tonumber(c4), c5}
end
os.remove(path)
local t, q = 0, 0
for _, r in ipairs(b) do
  t = t + r[1] + r[4]
  q = q + r[3]
end
print(table.concat({#b, t, string.format("%d", q), b[n][2], b[1][5]}, " "))
