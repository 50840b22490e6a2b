-- Calls of a closure through a global variable: the calls of globalcall, of a function
-- that captured the step it adds.
local k = 1
g = function(x) return x + k end
local function apply_n(n)
  local s = 0
  for i = 1, n do
    s = g(s)
  end
  return s
end
print(apply_n(3000000))
