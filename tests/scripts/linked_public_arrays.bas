' Public arrays of a user type shared by two scripts
' (linked_public_arrays.2.bas), whose type tables number the type apart.
type pt
  s as string
  n as integer
end type
public arr(2) as pt
sub main
  arr(1).s = "x"
  arr(2).s = "y"
  setmore
  print arr(1).s; arr(2).s; arr(0).s
  erase arr
  print "[" ; arr(1).s; "]"
end sub
