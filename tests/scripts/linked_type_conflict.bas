' The second script (linked_type_conflict.2.bas) declares the public
' variable with another type: it is not loaded.
public shared_count as long

sub main
  print "never runs"
end sub
