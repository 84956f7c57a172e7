' User types: members of locals, module variables, nested types, by-reference
' parameters and array elements.
type point
  x as integer
  y as double
  label as string
end type
type segment
  a as point
  b as point
end type
dim origin as point
sub first
  dim p as point
  p.x = 3
  p.y = 2.5
  p.label = "p"
  print p.x; p.y; p.label
  origin.x = 7
  print origin.x + p.x
  dim s as segment
  s.b.y = 9.75
  s.a.x = 1
  print s.a.x; s.b.y
end sub

sub show(q as point)
  print "show"; q.x; q.y
  q.y = 99
end sub
sub main
  first
  dim p as point
  p.x = 4
  p.y = 5
  show p
  print p.y
  dim arr(3) as point
  arr(2).y = 77
  arr(1).x = 6
  print arr(2).y; arr(1).x; arr(2).x
end sub
