-- Nested numeric loops over integers and floats.
local function work(n)
  local total = 0
  local x = 0.0
  for i = 1, n do
    for j = 1, 1000 do
      total = total + (i * j) % 7
      x = x + 0.5
    end
  end
  return total + x
end
print(string.format("%d", work(10000)))
