#!/usr/bin/env bash
# Progress lines are for a terminal: a run whose standard error is a terminal (made with
# script(1)) shows "read %d lines\r" and "Wrote %d points\r"; --quiet, or standard error in a
# file, shows none. Skipped (status 77) where script(1) is missing.
#
# Usage: tests/progress_on_terminal.sh ARBORIX CELL
set -u
. "$(dirname "$0")/../tools/check_lib.sh"
programs ARBORIX CELL -- "$@"
command -v script >/dev/null || { echo "no script(1)"; exit 77; }
run_in_work

script -qec "'$arborix' '$cell' a.hoc" /dev/null >terminal
grep -q $'read 100 lines\r' terminal || fail "no reading progress on a terminal"
grep -q $'Wrote 100 points\r' terminal || fail "no writing progress on a terminal"
script -qec "'$arborix' --quiet '$cell' b.hoc" /dev/null >quiet
grep -q -E -e $'read [0-9]+ lines\r' -e $'Wrote [0-9]+ points\r' quiet && fail "progress on a terminal under --quiet"
"$arborix" "$cell" c.hoc 2>log
grep -q -E -e $'read [0-9]+ lines\r' -e $'Wrote [0-9]+ points\r' log && fail "progress in a log file"
cmp -s a.hoc c.hoc || fail "a different model file on a terminal"
[ "$failures" -eq 0 ]
