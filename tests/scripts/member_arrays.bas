type point
  x as integer
  y as integer
end type

type row
  n as integer
  cells(1 to 3) as long
  corners(1) as point
end type

dim shared_row as row

sub fill(r as row)
  r.cells(2) = 22
  r.cells(3) = r.cells(2) + 1
  r.corners(1).y = r.cells(3) * 2
end sub

sub main
  dim r as row
  r.cells(1) = 7
  r.cells(3) = r.cells(1) * 2
  print r.cells(1); r.cells(3)
  fill r
  print r.cells(2); r.cells(3); r.corners(1).y; r.corners(0).y
  shared_row.cells(1) = 5
  shared_row.corners(0).x = 3
  print shared_row.cells(1) + r.cells(1); shared_row.corners(0).x
  on error goto bad
  r.cells(4) = 1
  print "not reached"
  exit sub
bad:
  print "out of range"
  resume next
end sub
