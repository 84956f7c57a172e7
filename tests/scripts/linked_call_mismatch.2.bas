sub report(value as long)
  print value
end sub
