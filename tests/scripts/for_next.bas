' For/Next with every step kind and the comma form of Next.
sub main
  for i = 1 to 3
    print i;
  next i
  print
  for i% = 10 to 1 step -3
    print i%;
  next
  print
  s = 2
  for j = 1 to 7 step s
    print j;
  next j
  print
  s = -1
  for j = 3 to 1 step s
    print j;
  next
  print
  for d# = 0 to 1 step 0.25
    print d#;
  next d#
  print
  for d# = 0 to 1 step 0#
    print "never";
  next
  for a = 1 to 2
    for b = 1 to 2
      print a * 10 + b;
    next b, a
  print
  for k& = 1 to 100000
    if k& = 5 then exit for
  next
  print "exit for at"; k&
end sub
