' Sub and Function calls, by reference and by value, recursion, calls
' before the definition.
function fib&(n as long)
  if n < 2 then
    fib& = n
  else
    fib& = fib&(n - 1) + fib&(n - 2)
  end if
end function

sub twice(x as integer)
  x = x * 2
end sub

sub keep(byval x as integer)
  x = 0
end sub

function greet$(who as string)
  greet$ = "hello " & who
end function

sub main
  print fib&(20)
  v% = 21
  twice v%
  print v%
  keep v%
  print v%
  print greet$("there")
  later 5
end sub

sub later(n as integer)
  print "later"; n
end sub
