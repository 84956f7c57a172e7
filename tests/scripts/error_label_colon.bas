sub main
  a: b = 1
end sub
