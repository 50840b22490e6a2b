-- 800,000 one-character appends, through a buffer table as Lua programs do.
local s = {}
for i = 1, 800000 do s[#s + 1] = "x" end
print(#table.concat(s))
