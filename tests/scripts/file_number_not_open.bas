' A file number that is not open.
sub main
  open "a.txt" for output as #1
  close #1
  print #1, "closed"
end sub
