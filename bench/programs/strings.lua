-- String building: many small pieces joined one by one, and their lengths.
local function build(n)
  local s = ""
  local count = 0
  for i = 1, n do
    local piece = "item" .. tostring(i % 100) .. ";"
    s = s .. piece
    count = count + #piece
    if #s > 1000 then s = "" end
  end
  return count
end
print(build(3000000))
