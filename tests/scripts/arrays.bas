' Local arrays with one and two dimensions, Option Base and To bounds; a
' subscript out of range ends the run with error 9.
option base 1
sub main
  dim a&(10)
  for i% = 1 to 10
    a&(i%) = i% * i%
  next
  total& = 0
  for i% = 1 to 10
    total& = total& + a&(i%)
  next
  print "sum of squares"; total&
  dim grid%(0 to 2, 3)
  for r% = 0 to 2
    for c% = 1 to 3
      grid%(r%, c%) = r% * 10 + c%
    next c%, r%
  print grid%(2, 3); grid%(0, 1)
  dim names$(2)
  names$(1) = "first"
  names$(2) = "second"
  print names$(1); " "; names$(2)
  print a&(11)
end sub
