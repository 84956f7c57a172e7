' Scripts never call into shared libraries.
declare sub beep2 lib "user32" (ByVal n as integer)
