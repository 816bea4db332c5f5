#!/usr/bin/env bash
# Converts a large generated cell under address-space limits (ulimit -v), to KALVEN and to
# LORMA, from a limit just above what starting arborix takes up to one the conversion fits in,
# in steps. The smallest limit runs out while the cell is read and must end with
# "<operation>: can't allocate memory for <purpose>", exit status 1 and no model file. Every
# other run either writes the same model file as a run without a limit, or ends with a single
# message: the allocation message and exit status 1 (with no model file unless it is the
# last-resort one without a purpose, which may come once the model is written), or, when the
# model file cannot even be created, its write failure, exit status 16 and no model file.
#
# Usage: tests/memory_limit.sh ARBORIX GENCELL
#   LIMIT_POINTS=100000   tree points of the cell
#   LIMIT_STEP_KB=1024    how much the limit grows from one run to the next
#   LIMIT_RUNS=64         runs for each output syntax at most
set -u
. "$(dirname "$0")/../tools/check_lib.sh"
programs ARBORIX GENCELL -- "$@"
run_in_work
points=${LIMIT_POINTS:-100000}
step=${LIMIT_STEP_KB:-1024}

"$gencell" --syntax=qmx --shape=random --points="$points" --seed=4 >cell 2>/dev/null || exit 1

limited() {  # kilobytes arborix-arguments...
  local kb=$1
  shift
  # Below what the C++ runtime needs to start, a run may end by a signal; the shell's report
  # of that is no news.
  { (ulimit -v "$kb" && exec "$arborix" --quiet "$@") >/dev/null 2>stderr; } 2>/dev/null
}

# The smallest limit that arborix starts and ends in, found by halving the interval.
low=1024 high=1048576
limited $high --version || { echo "arborix does not even start under a limit of $high KB"; exit 1; }
while [ $((high - low)) -gt 64 ]; do
  mid=$(((low + high) / 2))
  if limited $mid --version; then high=$mid; else low=$mid; fi
done
start=$high

allocation_message="^[a-z_]+: can't allocate memory( for .+)?$"

check_output() {  # name arborix-arguments...
  local name=$1
  shift
  "$arborix" --quiet "$@" cell reference 2>/dev/null || { fail "$name: no run without a limit"; return; }
  local kb runs=0
  for ((kb = start + step; runs < ${LIMIT_RUNS:-64}; kb += step)); do
    runs=$((runs + 1))
    rm -f model
    limited $kb "$@" cell model
    local status=$?
    local message
    message=$(tr '\r' '\n' <stderr | grep -v '^arborix: WARNING: cell: recompile lorma' | grep .)
    if [ $status = 0 ]; then
      cmp -s model reference || fail "$name at $kb KB: a different model file"
      echo "$name: $runs runs up to $kb KB ($((kb - start)) KB beyond the start)"
      return
    fi
    local where="$name at $kb KB, status $status: $(echo "$message" | head -n 3)"
    if [ $status = 16 ] && [ "$message" = "arborix: model: Cannot allocate memory" ]; then
      [ -e model ] && fail "$where: a model file"
    elif [ $status != 1 ] || [ "$(echo "$message" | wc -l)" != 1 ]; then
      fail "$where"
    elif [ $runs = 1 ] && ! echo "$message" | grep -E -q "^[a-z_]+: can't allocate memory for .+$"; then
      fail "$where: reading the cell must run out, naming what for"
    elif echo "$message" | grep -E -q "$allocation_message"; then
      # The last-resort message without a purpose may come after the model file is complete.
      [ -e model ] && [ "$message" != "arborix: can't allocate memory" ] && fail "$where: a model file"
    else
      fail "$where"
    fi
  done
  fail "$name: no success up to $kb KB"
}

check_output kalven
check_output lorma --syntax=lorma --accuracy=2
echo "started under $start KB; $failures failures"
[ "$failures" -eq 0 ]
