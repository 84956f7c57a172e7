sub s%()
end sub
