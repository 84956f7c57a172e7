#!/usr/bin/env bash
# Runs the same workloads as a script through quilhost, in Lua 5.4 and in
# Python 3, and prints each time (the best of three runs) with its ratio to
# Lua; then times the compile of a 60 KB script.
#
#   bench/interpreter_vs_lua_python.sh [build directory]      (default: build)
#
# Needs lua5.4 and python3; run as root, it installs what is missing with
# apt-get.
set -euo pipefail
cd "$(dirname "$0")/.."
host="$(realpath "${1:-build}")/bin/quilhost"
[ -x "$host" ] || { echo "no $host: build first" >&2; exit 1; }

require() {
    command -v "$1" >/dev/null && return
    if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
        echo "installing $2" >&2
        apt-get install -y -qq "$2" >/dev/null || { apt-get update -qq && apt-get install -y -qq "$2" >/dev/null; }
    fi
    command -v "$1" >/dev/null || { echo "$1 is not installed (apt-get install $2)" >&2; exit 1; }
}
require lua5.4 lua5.4
require python3 python3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- The workloads -----------------------------------------------------
cat >"$work/fib.bas" <<'BAS'
function fib&(n as long)
  if n < 2 then
    fib& = n
  else
    fib& = fib&(n - 1) + fib&(n - 2)
  end if
end function
sub main
  print fib&(27)
end sub
BAS
cat >"$work/fib.lua" <<'LUA'
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
print(fib(27))
LUA
cat >"$work/fib.py" <<'PY'
def fib(n):
    return n if n < 2 else fib(n - 1) + fib(n - 2)
print(fib(27))
PY

cat >"$work/loop.bas" <<'BAS'
sub main
  total& = 0
  for i& = 1 to 20000000
    total& = total& + i& mod 7
  next i&
  print total&
end sub
BAS
cat >"$work/loop.lua" <<'LUA'
local total = 0
for i = 1, 20000000 do total = total + i % 7 end
print(total)
LUA
cat >"$work/loop.py" <<'PY'
total = 0
for i in range(1, 20000001):
    total += i % 7
print(total)
PY

# 200 strings of 1,000 characters, each built a character at a time.
cat >"$work/strings.bas" <<'BAS'
sub main
  for k% = 1 to 200
    s$ = ""
    for i% = 1 to 1000
      s$ = s$ & "x"
    next i%
  next k%
  print "built"
end sub
BAS
cat >"$work/strings.lua" <<'LUA'
local s
for k = 1, 200 do s = "" for i = 1, 1000 do s = s .. "x" end end
print("built")
LUA
cat >"$work/strings.py" <<'PY'
for k in range(200):
    s = ""
    for i in range(1000):
        s = s + "x"
print("built")
PY

cat >"$work/arrays.bas" <<'BAS'
sub main
  dim a&(10000)
  total& = 0
  for k% = 1 to 40
    for i% = 0 to 10000
      a&(i%) = i%
    next i%
    for i% = 0 to 10000
      total& = total& + a&(i%)
    next i%
  next k%
  print total&
end sub
BAS
cat >"$work/arrays.lua" <<'LUA'
local a, total = {}, 0
for k = 1, 40 do
  for i = 0, 10000 do a[i] = i end
  for i = 0, 10000 do total = total + a[i] end
end
print(total)
LUA
cat >"$work/arrays.py" <<'PY'
a, total = [0] * 10001, 0
for k in range(40):
    for i in range(10001):
        a[i] = i
    for i in range(10001):
        total += a[i]
print(total)
PY

# The best of three runs: a shared machine makes single runs noisy.
seconds() {
    local start end best=""
    for _ in 1 2 3; do
        start=$(date +%s.%N)
        if ! "$@" >/dev/null 2>"$work/err"; then
            echo "failed"
            return
        fi
        end=$(date +%s.%N)
        best=$(echo "$start $end $best" | awk '{ t = $2 - $1; if ($3 != "" && $3 < t) t = $3; printf "%.3f", t }')
    done
    echo "$best"
}

printf '%-10s %10s %10s %10s %12s %12s\n' workload quilhost lua5.4 python3 "host/lua" "python/lua"
for w in fib loop strings arrays; do
    q=$(seconds "$host" "$work/$w.bas")
    l=$(seconds lua5.4 "$work/$w.lua")
    p=$(seconds python3 "$work/$w.py")
    ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a + 0 > 0 && b + 0 > 0) printf "%.2f", a / b; else print "-" }'; }
    printf '%-10s %10s %10s %10s %12s %12s\n' "$w" "$q" "$l" "$p" "$(ratio "$q" "$l")" "$(ratio "$p" "$l")"
    [ "$q" = failed ] && sed 's/^/    /' "$work/err"
done

# ---- Compile time of a 60 KB script -------------------------------------
python3 - "$work/big.bas" <<'PY'
import sys
out = []
i = 0
while sum(len(l) + 1 for l in out) < 60000:
    out.append("sub p%d(a as integer, b as long)" % i)
    out.append("  x%% = a * 2 + %d" % i)
    out.append("  if x% > 10 then")
    out.append("    y& = b + x%")
    out.append("  else")
    out.append("    y& = b - x%")
    out.append("  end if")
    out.append("end sub")
    i += 1
out.append("sub main")
out.append("end sub")
open(sys.argv[1], "w").write("\n".join(out) + "\n")
PY
bytes=$(wc -c <"$work/big.bas")
t=$(seconds "$host" "$work/big.bas")
echo "compile and run of a $bytes-byte script with an empty main: $t s"
