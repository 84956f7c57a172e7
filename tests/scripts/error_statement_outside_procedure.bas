print 1
sub main
end sub
