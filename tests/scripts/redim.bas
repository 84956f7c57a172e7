' ReDim of local, module and parameter arrays, and of an undeclared name,
' which becomes a local array.
dim m%()
sub fill(a%())
  redim a%(2)
  a%(2) = 9
end sub
sub main
  dim a&()
  redim a&(3)
  a&(3) = 33
  redim a&(5)
  a&(5) = 55
  print a&(3); a&(5); "(redim clears)"
  redim a&(1 to 2)
  print a&(1); a&(2)
  redim m%(4)
  m%(4) = 44
  print m%(4)
  redim b$(2)
  b$(2) = "new local"
  print b$(2)
  fill m%()
  print m%(2)
end sub
