' An untrapped runtime error ends the run with its number and line.
sub main
  print "before"
  x% = 1
  y% = 0
  print x% \ y%
  print "never"
end sub
