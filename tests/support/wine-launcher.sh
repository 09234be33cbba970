#!/usr/bin/env bash
# Starts a Windows test program under Wine (the command WINE names, wine by default). On a loaded
# machine Wine now and then ends at once with an error before the program has run, writing nothing
# on either output; such a start is made again, once, and said on standard error. A test program
# that ran has always written a line (the test framework's first), so no failure of a test itself
# is retried.
set -u
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for attempt in 1 2; do
    "${WINE:-wine}" "$@" >"$work/out" 2>"$work/err"
    code=$?
    if [ "$code" = 0 ] || [ -s "$work/out" ] || [ -s "$work/err" ] || [ "$attempt" = 2 ]; then
        break
    fi
    echo "wine ended with $code before the program said a word; starting it again" >&2
done
cat "$work/out"
cat "$work/err" >&2
exit "$code"
