' Module arrays with fixed bounds, filled and read inside a procedure.
dim m%(5), g$(1 to 2, 3)
sub main
  for i% = 0 to 5
    m%(i%) = i% + 100
  next
  g$(2, 3) = "module"
  print m%(5); g$(2, 3)
end sub
