' Member arrays of the elements of a dynamic array: read, assigned, passed
' by reference and read by input #, each element apart from its neighbours.
type row
  v(2) as integer
  cells(3) as long
  tags(1) as string
end type

sub bump(k as long)
  k = k + 1
end sub

sub main
  dim a() as row
  redim a(2)
  a(1).cells(2) = 70000
  a(2).cells(3) = 5
  a(1).tags(1) = "one"
  a(2).tags(0) = "zero"
  print a(1).cells(2); a(2).cells(3); a(1).cells(3); a(2).cells(2)
  bump a(1).cells(2)
  print a(1).cells(2)
  print a(1).tags(1); a(2).tags(0); len(a(1).tags(0))

  dim r as row
  open "numbers.txt" for output as #1
  print #1, "12, 34"
  close #1
  open "numbers.txt" for input as #1
  input #1, r.v(1), a(2).v(2)
  close #1
  kill "numbers.txt"
  print r.v(1); a(2).v(2); r.v(0); a(1).v(2)

  a(1).cells(4) = 1
end sub
