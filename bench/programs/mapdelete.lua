-- 200,000 string keys inserted into a table, every second one deleted, the rest read back.
local function work(n)
  local m = {}
  for i = 1, n do m["key" .. tostring(i)] = i end
  for i = 2, n, 2 do m["key" .. tostring(i)] = nil end
  local t, size = 0, 0
  for i = 1, n, 2 do t = t + m["key" .. tostring(i)] end
  for _ in pairs(m) do size = size + 1 end
  return size + t
end
print(work(200000))
