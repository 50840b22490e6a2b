-- The same float accumulation inside a function: locals.
local function work(n)
  local s = 0.0
  for i = 1, n do
    s = s + i * 0.5
  end
  print(math.floor(s))
end
work(10000000)
