-- Method calls on objects of a user type.
local Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({n = 0}, Counter) end
function Counter:add(d) self.n = self.n + d end
function Counter:value() return self.n end
local function work(rounds)
  local c = Counter.new()
  for i = 1, rounds do
    c:add(i % 3)
  end
  return c:value()
end
print(work(3000000))
