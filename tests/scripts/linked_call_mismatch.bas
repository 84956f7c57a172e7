' The second script (linked_call_mismatch.2.bas) defines the Sub with a
' Long parameter; this script passes an Integer.
sub main
  dim n as integer
  print "before"
  report n
  print "never printed"
end sub
