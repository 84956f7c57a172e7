type other
  a as long
end type
type pt
  s as string
  n as integer
end type
public arr(2) as pt
sub setmore
  arr(0).s = "z"
end sub
