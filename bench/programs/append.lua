-- 800,000 one-character appends, through a buffer table as Lua programs do.
local function build(n)
  local s = {}
  for i = 1, n do s[#s + 1] = "x" end
  return #table.concat(s)
end
print(build(800000))
