sub main
  select case 1
  end select
end sub
