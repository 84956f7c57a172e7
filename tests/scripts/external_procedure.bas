' A Sub that no loaded script defines compiles to an external procedure;
' calling it is a runtime error.
sub main
  print "before"
  foo 1, 2
end sub
