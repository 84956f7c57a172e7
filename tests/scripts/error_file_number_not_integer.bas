' File numbers are Integers.
sub main
  n& = 1
  close #n&
end sub
