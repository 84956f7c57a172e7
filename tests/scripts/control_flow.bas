' If forms, While, Do loops in all their forms, GoTo and GoSub.
sub main
  x = 3
  if x = 3 then print "single line then"
  if x = 4 then print "wrong" else print "single line else"
  if x > 5 then
    print "wrong"
  elseif x > 2 then
    print "elseif taken"
  else
    print "wrong"
  end if
  if x < 0 then print "wrong" elseif x = 3 then print "single line elseif"
  i = 0
  while i < 3
    i = i + 1
  wend
  print "while ended at"; i
  do while i > 0
    i = i - 1
  loop
  print "do while ended at"; i
  do until i = 4
    i = i + 2
  loop
  print "do until ended at"; i
  do
    i = i - 1
  loop while i > 1
  print "loop while ended at"; i
  do
    i = i + 1
    if i = 7 then exit do
  loop until i > 100
  print "exit do at"; i
  gosub helper
  goto finish
  print "skipped"
finish:
  print "after goto"
  exit sub
helper:
  print "in gosub"
  return
end sub
