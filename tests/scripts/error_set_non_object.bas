type row
  cells(2) as long
end type

sub main
  dim r as row
  r.cells(1) = 4
  set r.cells(2) = r.cells(1)
end sub
