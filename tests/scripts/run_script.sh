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
name=$(basename "$script")
expected_status=0
[ -f "$base.err" ] && expected_status=2
[ -f "$base.status" ] && expected_status=$(cat "$base.status")
out=$(mktemp) err=$(mktemp) work=$(mktemp -d)
trap 'rm -rf "$out" "$err" "$work"' EXIT
# The script runs in a directory of its own, where the files it writes are
# made and removed afterwards; the messages name it as it was given.
cp "$script" "$work/$name"
second=
if [ -f "$base.2.bas" ]; then
    second=$(basename "$base.2.bas")
    cp "$base.2.bas" "$work/$second"
fi
(cd "$work" && "$host" "$name" $second) >"$out" 2>"$err"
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
