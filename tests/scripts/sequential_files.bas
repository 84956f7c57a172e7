' Text files through numbered channels: print # and write # write, line
' input #, input # and input$ read back, append adds to the end.
sub main
  dim n%, a$, b$, x#, i%
  n% = freefile
  print "free:"; n%
  open "notes.txt" for output as #n%
  print #n%, "first line"
  print #n%, "a"; 1; "b", -2.5
  write #n%, -5, "ab", 0.5
  print #n%, "tail";
  print "lof before close:"; lof(n%)
  close #n%

  open "notes.txt" for append as #1
  print #1, ""
  print #1, "appended"
  close

  open "notes.txt" for input as #1
  print "size:"; lof(1)
  line input #1, a$
  print "[" ; a$ ; "]"
  line input #1, a$
  print "[" ; a$ ; "]"
  input #1, i%, b$, x#
  print i%; "["; b$; "]"; x#
  line input #1, a$
  print "[" ; a$ ; "]"
  print "next 3: "; input$(3, 1)
  line input #1, a$
  print "[" ; a$ ; "]"
  print "eof:"; eof(1)
  close #1

  open "wide.txt" for output as #1
  width #1, 12
  print #1, "12345678"; 1234; "end"
  print #1, "a", "b"
  close #1
  open "wide.txt" for input as #1
  do while not eof(1)
    line input #1, a$
    print "|"; a$; "|"
  loop
  close #1
end sub
