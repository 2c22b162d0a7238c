-- Method calls on an object: the same program as lang_methods.hsc.
local Counter = {}
Counter.__index = Counter
function Counter.new() return setmetatable({value = 0, calls = 0}, Counter) end
function Counter:add(n)
  self.value = self.value + n
  self.calls = self.calls + 1
end
function Counter:total() return self.value + self.calls end
local function run(n)
  local c = Counter.new()
  for i = 1, n do c:add(i) end
  return c:total()
end
local n, reps = tonumber(arg[1]), tonumber(arg[2])
local t0 = os.clock()
for _ = 1, reps do run(n) end
print(string.format("%.9f", (os.clock() - t0) / reps))
