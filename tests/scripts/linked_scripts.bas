' Two scripts in one instance (the second is linked_scripts.2.bas): public
' variables they share, and calls of the second script's procedures with
' arguments from every place a variable can live.
public total as long
public greeting as string
dim calls as integer

sub main
  dim n as integer
  n = 4
  calls = 1
  greeting = "hello"
  addto n
  addto calls
  addto n * 10
  print "total"; total; "n"; n; "calls"; calls
  shout greeting
  print greeting
  describe "a constant"
  on error goto trapped
  explode
  print "after the error in the other script"
  exit sub
trapped:
  print "trapped in main, calls"; calls
  resume next
end sub
