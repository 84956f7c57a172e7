sub main
  x = "open
end sub
