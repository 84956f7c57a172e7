# Prints a table as python3-dbfread reads it: the header, the fields, then
# every row (deleted rows marked), one value after another.
import sys

import dbfread

table = dbfread.DBF(sys.argv[1], load=True)
print("version %d date %s records %d" % (table.header.dbversion, table.date, table.header.numrecords))
print("fields " + " ".join("%s:%s:%d:%d" % (f.name, f.type, f.length, f.decimal_count) for f in table.fields))
for kind, rows in (("row", table.records), ("deleted", table.deleted)):
    for row in rows:
        print(kind + " " + "|".join(repr(value) for value in row.values()))
