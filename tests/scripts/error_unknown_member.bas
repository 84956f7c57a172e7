type t
 a as integer
end type
sub main
 dim v as t
 print v.b
end sub
