-- A text of 200,000 lines searched and edited with patterns (Lua's own, not
-- regular expressions, but matching the same pieces of this text).
local n = 200000
local lines = {}
for i = 1, n do
  lines[i] = "user" .. i .. "@host" .. (i % 97) .. ".example.com visited /page/" .. (i % 13) .. " at 12:" .. (i % 60)
end
local t = table.concat(lines, "\n")
local e = {}
for m in t:gmatch("%l+%d+@[%l%d]+%.example%.com") do e[#e + 1] = m end
local r = t:gsub("/page/(%d+)", "/p/%1")
local d = {}
for m in r:gmatch("%d+") do d[#d + 1] = m end
print(table.concat({#t, #e, e[n], #r, #d, d[#d]}, " "))
