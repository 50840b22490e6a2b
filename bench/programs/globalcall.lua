-- Calls through a global variable: a function calls the function value a global holds.
local function inc(x) return x + 1 end
g = inc
local function apply_n(n)
  local s = 0
  for i = 1, n do
    s = g(s)
  end
  return s
end
print(apply_n(3000000))
