public total as long
public greeting as string
dim zero as integer

sub addto(amount as integer)
  total = total + amount
  amount = amount + 1
end sub

sub shout(words as string)
  words = ucase$(words) & "!"
end sub

sub describe(what as string)
  print greeting; ", "; what
end sub

sub explode
  print 1 \ zero
end sub
