' Element access while the arrays it reads change: two arrays read in turn,
' a ReDim that moves an array between two reads of it (the new elements are
' cleared, the old place is not read), and an array erased and made anew.
sub main
  dim a&()
  dim b&()
  redim a&(3)
  redim b&(3)
  for i% = 0 to 3
    a&(i%) = i%
    b&(i%) = 10 * i%
  next i%
  total& = 0
  for i% = 0 to 3
    total& = total& + a&(i%) + b&(i%)
  next i%
  print total&
  x& = a&(3)
  redim a&(100)
  a&(100) = 7
  print x&; a&(3); a&(100)
  erase b&
  redim b&(1 to 2)
  b&(2) = 5
  print b&(2)
  print b&(0)
end sub
