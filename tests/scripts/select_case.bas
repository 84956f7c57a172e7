' Select Case: values, lists, Is relations, ranges, Case Else, String and constant selectors.
sub main
  for i% = 0 to 7
    select case i%
      case 1
        print "one"
      case 2, 3
        print "two or three"
      case is < 1
        print "below one"
      case 4 to 5
        print "four to five"
      case else
        print "else"; i%
    end select
  next
  select case "b"
    case "a"
      print "a"
    case "b"
      print "b matched"
  end select
  select case 1
    case 1
      print "constant selector"
  end select
  select case 9
    case else
      print "only else"
  end select
end sub
