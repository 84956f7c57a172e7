sub main
  dim a%()
  redim a%(2) as string
end sub
