sub main
  obj.m(1, 2)
end sub
