sub main
  do while x
    x = x - 1
  loop until x
end sub
