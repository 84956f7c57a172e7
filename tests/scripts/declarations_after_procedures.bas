' Module-level declarations after the last procedure leave lines without
' code at the end of the module; the module still loads.
type Point
  x as integer
  y as integer
end type

sub main
  dim p as Point
  p.x = 3
  p.y = 4
  print p.x * p.x + p.y * p.y
end sub

type Spare
  z as long
end type

const LIMIT = 25
