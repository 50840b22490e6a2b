-- Calls of a closure through a parameter: the calls of paramcall, of a function that
-- captured the step it adds.
local k = 1
local function apply_n(f, n)
  local s = 0
  for i = 1, n do
    s = f(s)
  end
  return s
end
print(apply_n(function(x) return x + k end, 3000000))
