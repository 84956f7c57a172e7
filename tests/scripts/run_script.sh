#!/bin/sh
# Runs one script through quilhost (with NAME.2.bas loaded beside it when
# there is one) and compares what it printed with the files beside it:
# NAME.out (standard output, empty when absent), NAME.err (standard error,
# empty when absent) and NAME.status (the exit status; 0 when absent, 2 when
# only NAME.err is there).
set -u
host=$1
script=$2
base=${script%.bas}
dir=$(dirname "$script")
name=$(basename "$script")
expected_status=0
[ -f "$base.err" ] && expected_status=2
[ -f "$base.status" ] && expected_status=$(cat "$base.status")
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
# The messages name the script as it was given: run from its folder.
second=
[ -f "$base.2.bas" ] && second=$(basename "$base.2.bas")
(cd "$dir" && "$host" "$name" $second) >"$out" 2>"$err"
status=$?
failed=0
if [ "$status" -ne "$expected_status" ]; then
    echo "exit status $status, expected $expected_status"
    failed=1
fi
for kind in out err; do
    actual=$out
    [ "$kind" = err ] && actual=$err
    if [ -f "$base.$kind" ]; then
        diff -u "$base.$kind" "$actual" || failed=1
    elif [ -s "$actual" ]; then
        echo "unexpected standard $kind:"
        cat "$actual"
        failed=1
    fi
done
exit $failed
