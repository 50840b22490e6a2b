-- 200,000 records written as one JSON text and read back (a small encoder and
-- parser for the records' shape: Lua has no JSON module).
-- Lua 5.4 keeps whole numbers as integers; LuaJIT has only floats, which print alike.
local tointeger = math.tointeger or function(x) return x % 1 == 0 and x or nil end
local n = 200000
local recs = {}
for i = 1, n do
  recs[i] = {{"id", i}, {"name", "user" .. i}, {"tags", {"a", "b\n"}}, {"score", i * 3}, {"ok", i % 2 == 0}}
end
local function quote(s) return '"' .. s:gsub('[%c"\\]', function(c)
  if c == "\n" then return "\\n" elseif c == '"' then return '\\"' elseif c == "\\" then return "\\\\" end
  return string.format("\\u%04x", c:byte()) end) .. '"' end
local out = {}
for i, rec in ipairs(recs) do
  local fields = {}
  for k, pair in ipairs(rec) do
    local key, v = pair[1], pair[2]
    local text
    if type(v) == "table" then
      local items = {}
      for j, s in ipairs(v) do items[j] = quote(s) end
      text = "[" .. table.concat(items, ",") .. "]"
    elseif type(v) == "string" then text = quote(v)
    else text = tostring(v) end
    fields[k] = quote(key) .. ":" .. text
  end
  out[i] = "{" .. table.concat(fields, ",") .. "}"
end
local t = "[" .. table.concat(out, ",") .. "]"
-- The parser: values, arrays, objects (as key -> value tables), strings, numbers, booleans.
local pos = 1
local value
local function skip() pos = t:find("[^ \t\r\n]", pos) or #t + 1 end
local function str()
  local parts, i = {}, pos + 1
  while true do
    local c = t:sub(i, i)
    if c == '"' then pos = i + 1; return table.concat(parts) end
    if c == "\\" then
      local e = t:sub(i + 1, i + 1)
      parts[#parts + 1] = e == "n" and "\n" or e
      i = i + 2
    else
      local j = t:find('["\\]', i)
      parts[#parts + 1] = t:sub(i, j - 1)
      i = j
    end
  end
end
value = function()
  skip()
  local c = t:sub(pos, pos)
  if c == "{" then
    local obj = {}
    pos = pos + 1; skip()
    if t:sub(pos, pos) == "}" then pos = pos + 1; return obj end
    while true do
      skip(); local k = str(); skip(); pos = pos + 1
      obj[k] = value(); skip()
      local d = t:sub(pos, pos); pos = pos + 1
      if d == "}" then return obj end
    end
  elseif c == "[" then
    local arr = {}
    pos = pos + 1; skip()
    if t:sub(pos, pos) == "]" then pos = pos + 1; return arr end
    while true do
      arr[#arr + 1] = value(); skip()
      local d = t:sub(pos, pos); pos = pos + 1
      if d == "]" then return arr end
    end
  elseif c == '"' then return str()
  elseif t:sub(pos, pos + 3) == "true" then pos = pos + 4; return true
  elseif t:sub(pos, pos + 4) == "false" then pos = pos + 5; return false
  else
    local s, e = t:find("^-?[%d.eE+-]+", pos)
    pos = e + 1
    local x = tonumber(t:sub(s, e))
    return tointeger(x) or x
  end
end
local v = value()
print(table.concat({#t, #v, v[n].name, v[12346].score}, " "))
