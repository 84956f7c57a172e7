sub main
  for i = 1 to 2
  next i,
end sub
