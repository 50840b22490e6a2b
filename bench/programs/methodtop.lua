-- Method calls on an object held in a top-level (global) variable.
Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({n = 0}, Counter) end
function Counter:add(d) self.n = self.n + d end
function Counter:value() return self.n end
C = Counter.new()
for I = 1, 3000000 do
  C:add(I % 3)
end
print(C:value())
