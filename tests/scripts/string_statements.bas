' The Mid$ statement, RSet and LSet write into their targets in place:
' strings keep their length, user types copy the bytes that fit.
type pair
  a as integer
  b as long
end type

type wide
  a as integer
  b as long
  c as double
end type

sub main
  dim t$, words$(2)
  t$ = "abcdef"
  mid$(t$, 3, 2) = "XYZW"
  print t$
  mid$(t$, 3) = "123456"
  print t$
  mid$(t$, 6) = "XYZ"
  print t$
  words$(1) = "hello"
  mid$(words$(1), 1) = "J"
  print words$(1)

  t$ = "    "
  rset t$ = "ab"
  print "["; t$; "]"
  rset t$ = "abcdef"
  print "["; t$; "]"
  lset t$ = "ab"
  print "["; t$; "]"
  lset t$ = "vwxyz"
  print "["; t$; "]"

  dim p as pair, w as wide
  p.a = 5
  p.b = 70000
  w.c = 2.5
  lset w = p
  print w.a; w.b; w.c
  w.a = 9
  lset p = w
  print p.a; p.b

  on error goto bad
  mid$(t$, 9) = "x"
  print "resumed after it"
  exit sub
bad:
  print "start beyond the end is refused"
  resume next
end sub
