' Option Base takes only 0 or 1.
option base 2
