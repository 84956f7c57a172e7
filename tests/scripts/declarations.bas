' Declarations and default types: DefType letters, type characters, Dim
' with types, private module variables shared by procedures, constants and
' Option Compare Binary.
option compare binary
defstr s
defint a-c
dim shared_count as long
private greeting$
const limit = 3, label = "items"

sub count_up()
  shared_count = shared_count + 1
end sub

sub main
  s = "a DefStr name"
  a = 7 / 2
  d# = 7 / 2
  dim n as long, t as string
  n = 100000
  t = "typed"
  print s; a; d#; n; " "; t
  for i = 1 to limit
    count_up
  next
  greeting$ = "hello"
  print shared_count; label; " "; greeting$
  if "abc" <> "ABC" then print "binary comparison tells case apart"
  x% = 32767
  print x%
end sub
