sub main
  print tab(5)
end sub
