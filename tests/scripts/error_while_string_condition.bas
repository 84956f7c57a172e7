sub main
  while "text"
  wend
end sub
