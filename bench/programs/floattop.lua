-- A float accumulation at top level: globals, integer times float.
S = 0.0
for I = 1, 10000000 do
  S = S + I * 0.5
end
print(math.floor(S))
