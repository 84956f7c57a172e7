sub main
  x = 1
  redim x(3)
end sub
