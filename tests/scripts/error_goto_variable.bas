sub main
  x = 1
  goto x
end sub
