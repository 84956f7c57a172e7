' System built-ins in a script: random numbers, val, error values, paths,
' a directory search over this folder, programs started with shell, and
' the date of this process's clock.
sub main
  print rnd; rnd; rnd(0); rnd(-3); rnd(-3); rnd
  randomize 12345
  print rnd; random(10, 19); random(-5, -5)
  print val("&HFFFF"); val("&H10000"); val(" 1 2.5e1x"); val("&X")
  print "[" & environ$("QUIL_NO_SUCH_VARIABLE") & "]"
  print Error$(53); "|"; Error$(2001); "|"; Error$(0); "|"
  print FileParse$("c:\a\b.txt", 4); " "; FileParse$("c:\a\b.txt", 5); " "; FileParse$("c:\b.txt", 2)
  f$ = dir$("system_built*.bas")
  while f$ <> ""
    print f$
    f$ = dir$
  wend
  print FileExists("system_builtins.bas"); FileExists(".")
  print QLVersion$; QLOS
  on error goto trapped
  kill "no-such-file-*.tmp"
  print FileLen("no/such/file")
  x& = shell("/no/such/program")
  print shell("/bin/true") > 0
  print random(6, 1)
  date$ = "12/25/99"
  print date$
  date$ = "2-30-99"
  error 1000
  err = 71
  print err; Error$
  print "done"
  exit sub
trapped:
  print "error"; err; Error$
  resume next
end sub
