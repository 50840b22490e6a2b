-- 100,000 string keys inserted into a table, then read back twice.
local function work(n)
  local m = {}
  for i = 1, n do m["key" .. tostring(i)] = i end
  local t = 0
  for r = 1, 2 do
    for i = 1, n do t = t + m["key" .. tostring(i)] end
  end
  return t
end
print(work(100000))
