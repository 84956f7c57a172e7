' on error goto, resume next and resume with a label.
sub main
  on error goto handler
  y% = 0
  print 1 \ y%
  print "resumed next"
  on error resume next
  print 1 \ y%
  print "skipped the failing statement"
  exit sub
handler:
  print "trapped"
  resume next
end sub
