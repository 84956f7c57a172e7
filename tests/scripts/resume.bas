' resume retries the failing statement; resume with a label goes on there;
' on error goto 0 turns trapping off.
sub main
  on error goto repair
  d% = 0
  print "result"; 10 \ d%
  print "after resume"
  on error goto 0
  at_label
  exit sub
repair:
  print "fixing"
  d% = 5
  resume
end sub

sub at_label
  on error goto handler
  x% = 32767
  x% = x% + 1
  print "not here"
done_here:
  print "resumed at label"
  exit sub
handler:
  resume done_here
end sub
