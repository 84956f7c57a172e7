' A record locked through one channel cannot be locked through another.
sub main
  open "shared.dat" for random shared as #1 len = 4
  open "shared.dat" for random shared as #2 len = 4
  lock #1, 2 to 3
  lock #2, 1
  print "record 1 locked"
  unlock #1, 2 to 3
  lock #2, 3
  print "record 3 locked after the unlock"
  lock #2, 4 to 9
  lock #1, 5
end sub
