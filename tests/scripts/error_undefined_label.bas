sub main
  goto nowhere
end sub
