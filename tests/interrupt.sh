#!/usr/bin/env bash
# An interrupt while a large model file is being written leaves nothing behind: no hidden
# temporary file, no model file, an old model file as it was, and the status by which a shell
# reports the signal. Each signal is sent as soon as the temporary file shows.
#
# Usage: tests/interrupt.sh ARBORIX GENCELL
#   INTERRUPT_POINTS=1000000   tree points of the cell
set -u
. "$(dirname "$0")/../tools/check_lib.sh"
programs ARBORIX GENCELL -- "$@"
run_in_work

"$gencell" --syntax=swc --shape=nested --points="${INTERRUPT_POINTS:-1000000}" --seed=3 >cell.swc 2>/dev/null || exit 1
# Job control: a background job of a script would otherwise ignore SIGINT.
set -m

interrupt() {  # signal expected-status old-file-or-empty
  local signal=$1 expected=$2 old=$3
  rm -f model.hoc
  [ -n "$old" ] && printf '%s\n' "$old" >model.hoc
  "$arborix" --quiet cell.swc model.hoc 2>stderr &
  local pid=$!
  local tries=0
  until compgen -G '.model.hoc.*' >/dev/null; do
    tries=$((tries + 1))
    if ! kill -0 "$pid" 2>/dev/null || [ $tries -gt 2000000 ]; then
      fail "$signal: no temporary file was seen while the model was written"
      wait "$pid"
      return
    fi
  done
  kill -s "$signal" "$pid"
  { wait "$pid"; } 2>/dev/null  # the shell's report of the signal is no news
  local status=$?
  [ "$status" = "$expected" ] || fail "$signal: exit status $status, expected $expected"
  local left
  left=$(ls -A | grep -v -x -e cell.swc -e stderr -e model.hoc)
  [ -z "$left" ] || fail "$signal: left behind: $left"
  if [ -n "$old" ]; then
    [ "$(cat model.hoc)" = "$old" ] || fail "$signal: the old model file changed"
  else
    [ ! -e model.hoc ] || fail "$signal: a model file was written"
  fi
  [ ! -s stderr ] || fail "$signal: printed $(head -c 200 stderr)"
}

interrupt TERM 143 ""
interrupt INT 130 "old model"
interrupt HUP 129 ""

# Without an interrupt the same run leaves the model file and nothing else.
"$arborix" --quiet cell.swc model.hoc || fail "the run without an interrupt failed"
[ "$(ls -A | grep -v -x -e cell.swc -e stderr -e model.hoc)" = "" ] || fail "a clean run left a file behind"

[ $failures -eq 0 ] && echo "interrupts leave nothing behind"
exit $((failures > 0))
