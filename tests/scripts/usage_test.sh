#!/bin/sh
# quilhost refuses a bad command line with the usage text and status 64.
host=$1
failed=0
check() {
    "$host" "$@" >/dev/null 2>err.txt
    status=$?
    if [ "$status" -ne 64 ]; then
        echo "quilhost $*: exit status $status, expected 64"
        failed=1
    fi
}
cd "$(mktemp -d)" || exit 1
check
check -e
check -a
check -x script.bas
check -e main
check no-such-script.bas
grep -q "cannot read no-such-script.bas" err.txt || { echo "missing file not named"; failed=1; }
exit $failed
