' Strings, numeric types, operators and constants.
const greeting = "hi", answer = 42
sub main
  s$ = "abc"
  t$ = s$ & "def"
  print t$
  print greeting; answer
  print 7 \ 2; 7 mod 3; 2 ^ 10; -2 ^ 2
  print 1.5 + 2; 10 / 4
  print (1 < 2) and (2 < 3), not 0
  l& = 100000
  print l& * 3
  print chr$(65); chr$(66.9); len(l&); len(1.5#)
  u$ = t$
  u$ = u$ & "!"
  print t$; " "; u$
end sub
