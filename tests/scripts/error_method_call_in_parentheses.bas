type t
  a as integer
end type
sub main
  dim v as t
  v.m(1, 2)
end sub
