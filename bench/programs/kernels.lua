-- Element-wise arithmetic and a reduction over 1,000,000 integers, 200 times
-- (plain loops: Lua has no array kernels).
local a = {}
for i = 1, 1000000 do a[i] = i end
local t = 0
for r = 1, 200 do
  local b = {}
  for i = 1, #a do b[i] = a[i] * 2 + 1 end
  local s = 0
  for i = 1, #b do s = s + b[i] end
  t = t + s
end
print(string.format("%d", t))
