-- Direct calls: the same calls as paramcall, of the function by its name.
local function inc(x) return x + 1 end
local function inc_n(n)
  local s = 0
  for i = 1, n do
    s = inc(s)
  end
  return s
end
print(inc_n(3000000))
