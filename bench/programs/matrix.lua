-- Products of 500 x 500 matrices with their transposes, ten times over (plain loops).
local n = 500
local a = {}
for i = 1, n do
  a[i] = {}
  for j = 1, n do a[i][j] = (((i - 1) * n + j) % 17) * 1.0 end
end
local t = 0
for r = 1, 10 do
  local b = {}
  for i = 1, n do
    local ai, bi = a[i], {}
    for j = 1, n do
      local aj, s = a[j], 0.0
      for k = 1, n do s = s + ai[k] * aj[k] end
      bi[j] = s
    end
    b[i] = bi
  end
  for j = 1, n do t = t + b[r + 1][j] end
  for i = 1, n do for j = 1, n do b[i][j] = math.fmod(b[i][j], 13) end end
  a = b
end
print(string.format("%d", t))
