sub main
  print chr$(300)
end sub
