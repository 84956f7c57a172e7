' Long arithmetic with a constant operand: results and overflow.
sub main
  n& = 10
  print n& - 3; n& + 3; 3 - n&
  n& = -2147483647
  print n& - 1
  on error goto overflowed
  print n& - 2
  on error goto 0
  n& = 2147483647
  print n& - (-1)
  exit sub
overflowed:
  print "trapped"
  resume next
end sub
