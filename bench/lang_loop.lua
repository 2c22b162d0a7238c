-- Numeric work and string building: the same program as lang_loop.hsc.
local function run(n)
  local total, parts = 0, {}
  for i = 1, n do
    total = total + (i * 3) % 7 + i / 4
    parts[#parts + 1] = string.char(65 + i % 26)
  end
  return #table.concat(parts) + total
end
local n, reps = tonumber(arg[1]), tonumber(arg[2])
local t0 = os.clock()
for _ = 1, reps do run(n) end
print(string.format("%.9f", (os.clock() - t0) / reps))
