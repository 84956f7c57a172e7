' A first script: run it with  build/bin/quilhost examples/hello.bas
function factorial&(n as integer)
  if n <= 1 then
    factorial& = 1
  else
    factorial& = n * factorial&(n - 1)
  end if
end function

sub main
  print "Hello from a script"
  for i% = 1 to 5
    print i%; "! ="; factorial&(i%)
  next i%
  total& = 0
  n% = 0
  do while total& < 100
    n% = n% + 1
    total& = total& + n% * n%
  loop
  print "the squares up to"; n%; "add up to"; total&
end sub
