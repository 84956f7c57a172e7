' Reading on after the last line of a file is an error.
sub main
  dim a$
  open "one.txt" for output as #1
  print #1, "only line"
  close #1
  open "one.txt" for input as #1
  line input #1, a$
  print a$; eof(1)
  line input #1, a$
  print "not reached"
end sub
