' Parameters taken by value, of procedures called before their definition
' or through a declaration that takes them by reference: the procedure
' works on its own copy and the caller's variables keep their values.
declare sub declaredByReference(s as string, byval k as integer)

sub main
  n% = 1
  t$ = "kept"
  big& = 70000
  x# = 2.5
  later n%, t$, big&, x#
  print n%; " "; t$; big&; x#
  print twice(n%); n%
  dim cells(2) as integer
  cells(1) = 4
  later cells(1), t$, big&, x#
  print cells(1)
  declaredLater t$, n%
  print t$; n%
  declaredByReference t$, n%
  print t$; n%
  ' A call after the definition goes through the same copy.
  later n%, t$, big&, x#
  print n%; " "; t$
end sub

declare sub declaredLater(byval s as string, byval k as integer)

sub later(byval k as integer, byval s as string, byval l as long, byval d as double)
  print "in"; k; " "; s; l; d
  k = 0
  s = s + "!"
  l = 1
  d = 0
end sub

function twice(byval k as integer) as integer
  k = k * 2
  twice = k
end function

sub declaredLater(byval s as string, byval k as integer)
  s = "lost"
  k = 9
end sub

sub declaredByReference(byval s as string, byval k as integer)
  s = "lost"
  k = 9
end sub
