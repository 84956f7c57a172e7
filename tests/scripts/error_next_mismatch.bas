sub main
  for i = 1 to 2
    for j = 1 to 2
    next i
  next j
end sub
