' A file opened for input cannot be written.
sub main
  open "data.txt" for input access write as #1
end sub
