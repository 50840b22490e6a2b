-- Array and map work: appending, indexed reads and writes, keyed stores and reads.
local function work(n)
  local a = {}
  for i = 0, n - 1 do
    a[#a + 1] = i * 2
  end
  for i = 1, n do
    a[i] = a[i] + 1
  end
  local sum = 0
  for i = 1, n do
    sum = sum + a[i]
  end
  local m = {}
  for i = 0, 999 do
    m["k" .. tostring(i)] = i
  end
  for r = 1, math.floor(n / 1000) do
    for i = 0, 999, 7 do
      sum = sum + m["k" .. tostring(i)]
    end
  end
  return sum
end
print(work(1000000))
