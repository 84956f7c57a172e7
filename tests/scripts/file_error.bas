' A failure of the file system that no trap handles ends the run with its
' runtime error.
sub main
  print "before"
  mkdir "no-such-parent/child"
  print "never"
end sub
