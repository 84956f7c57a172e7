' Records of a user type in a Random file, and bytes in a Binary file.
type person
  age as integer
  name as string
  weight as double
end type

sub main
  dim p as person, q as person, i%, s$
  open "people.dat" for random as #1 len = 32
  for i% = 1 to 3
    p.age = 20 + i%
    p.name = "person" & str$(i%)
    p.weight = 60.5 + i%
    put #1, i%, p
  next i%
  print "records:"; lof(1) \ 32 + 1; "loc:"; loc(1)
  get #1, 2, q
  print q.age; q.name; q.weight; "loc:"; loc(1); "seek:"; seek(1)
  get #1, , q
  print q.age; q.name; q.weight
  close #1

  open "bytes.bin" for binary as #2
  s$ = "hello"
  put #2, 1, s$
  i% = 16706
  put #2, , i%
  print "bytes:"; lof(2)
  seek #2, 2
  s$ = "xyz"
  get #2, , s$
  print "["; s$; "]"
  print "["; input$(3, 2); "]"
  print "eof:"; eof(2)
  close
end sub
