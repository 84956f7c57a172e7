#!/usr/bin/env bash
# Adds 1,000 object modules to a new archive and extracts them all again, once
# with modarc and once with GNU ar on the same files, and prints the times.
#
#   bench/modarc_vs_ar.sh [build directory]      (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
modarc="$(realpath "${1:-build}")/bin/modarc"
[ -x "$modarc" ] || { echo "no $modarc: build first" >&2; exit 1; }
command -v ar >/dev/null || { echo "GNU ar is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir in

# Object modules of 1 to 8 KB, each exporting 20 symbols.
python3 - <<'PY'
import random, struct
random.seed(1)
for i in range(1000):
    names = [b"sym_%04d_%02d" % (i, j) for j in range(20)]
    strings = b"".join(n + b"\0" for n in names)
    offsets, at = [], 0
    for n in names:
        offsets.append(at)
        at += len(n) + 1
    table = b"".join(struct.pack("<II", o, 0x28) + bytes(20) for o in offsets)
    header = bytearray(112)
    header[0:4] = b"tnoq"
    struct.pack_into("<IIII", header, 48, 112, len(table), 112 + len(table), len(strings))
    body = random.randbytes(random.randint(1024, 8192))
    with open("in/m%04d.obj" % i, "wb") as f:
        f.write(bytes(header) + table + strings + body)
PY
(cd in && ls) > names
total=$(du -sb in | cut -f1)

seconds() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { print b - a }'; }

cd in
t0=$(seconds); "$modarc" ac ../lib.mod @../names >/dev/null; t1=$(seconds)
t2=$(seconds); ar rc ../lib.ar $(cat ../names); t3=$(seconds)
cd ..
mkdir out.mod out.ar
cd out.mod
t4=$(seconds); "$modarc" x ../lib.mod @../names >/dev/null; t5=$(seconds)
cd ../out.ar
t6=$(seconds); ar x ../lib.ar; t7=$(seconds)
cd ..
diff -r in out.mod >/dev/null && diff -r in out.ar >/dev/null || { echo "extracted files differ" >&2; exit 1; }

printf '1000 members, %d bytes of member data\n' "$total"
printf '%-8s %10s %10s %12s\n' "" "add (s)" "extract (s)" "archive bytes"
printf '%-8s %10.3f %10.3f %12d\n' modarc "$(elapsed "$t0" "$t1")" "$(elapsed "$t4" "$t5")" "$(stat -c %s lib.mod)"
printf '%-8s %10.3f %10.3f %12d\n' "GNU ar" "$(elapsed "$t2" "$t3")" "$(elapsed "$t6" "$t7")" "$(stat -c %s lib.ar)"
