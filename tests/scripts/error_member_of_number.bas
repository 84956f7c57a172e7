sub main
 x = 1
 print x.b
end sub
