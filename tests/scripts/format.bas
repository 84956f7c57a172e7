' format$ of numbers, dates and texts in the default locale.
sub main
  print format$(1234.5, "Currency"); " "; format$(-1234.5, "Currency")
  print format$(1234567.891#, "#,##0.00"); " "; format$(0.5, "Percent")
  print format$(9.995#, "0.00"); " "; format$(2.5, "0"); " "; format$(12345, "Scientific")
  print format$(-3, "0;(0);zero"); " "; format$(0, "0;(0);\z\e\r\o")
  d# = DateSerial(1995, 1, 5) + TimeSerial(14, 7, 9)
  print format$(d#, "General Date"); " | "; format$(d#, "Long Date")
  print format$(d#, "dddd mmm d, yyyy hh:mm AM/PM")
  print format$("abc", "@@@@@"); "|"; format$("abc", "!@@@@@"); "|"; format$("abc", ">&&&&")
  print format$("1/5/95", "mmmm"); " "; format$("text", "0.00")
  on error goto bad
  print format$(5, "0.0,0")
  exit sub
bad:
  print "bad pattern trapped"
  resume next
end sub
