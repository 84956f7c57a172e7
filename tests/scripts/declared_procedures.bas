' Declared procedures, and Functions called with arguments before their
' definition: the calls reach the later definitions, arguments pass as the
' declarations say, and results come back in the declared type.
declare sub show(label$, byval k as integer)
declare function ratio(a as integer, b as integer) as double

sub main
  n% = 3
  show "n", n%
  print n%
  print ratio(1, 4)
  whole% = ratio(7, 2)
  print whole%
  total& = sum&(40000, 2&)
  print total&
  print twice(21)
end sub

sub show(label$, byval k as integer)
  k = k * 10
  print label$; k
end sub

function ratio(a as integer, b as integer) as double
  ratio = a / b
end function

function sum&(a as long, b as long)
  sum& = a + b
end function

function twice(n as integer) as integer
  twice = n * 2
end function
