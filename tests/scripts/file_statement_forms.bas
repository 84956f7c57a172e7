' The less common forms of the file statements: a lone write #, tab and
' spc in print #, input # into an array element and a type member, line
' input # into an element, several file numbers in one close, lock and
' unlock of a range given by its end alone.
type reading
  label as string
  value as double
end type

sub main
  dim cells%(3), r as reading, lines$(2)
  open "forms.txt" for output access write lock read write as #1
  print #1, "a"; tab(6); "b"; spc(2); "c"
  write #1
  write #1, 7, "gauge", 2.25
  print #1, "last line"
  close #1

  open "forms.txt" for input access read as #1
  open "other.txt" for output as #2
  line input #1, lines$(1)
  print "["; lines$(1); "]"
  line input #1, lines$(2)
  print "["; lines$(2); "]"
  input #1, cells%(2), r.label, r.value
  print cells%(2); r.label; r.value
  print input$(4, #1)
  close #1, #2

  open "range.bin" for binary as #3
  t$ = "abcdef"
  put #3, 1, t$
  lock #3, to 4
  unlock #3, to 4
  lock #3, 2 to 3
  unlock #3, 2 to 3
  print "locked and unlocked"; lof(3)
  close #3
end sub
