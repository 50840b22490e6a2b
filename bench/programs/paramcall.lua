-- Calls through a parameter: a function calls the function value it was given.
local function inc(x) return x + 1 end
local function apply_n(f, n)
  local s = 0
  for i = 1, n do
    s = f(s)
  end
  return s
end
print(apply_n(inc, 3000000))
