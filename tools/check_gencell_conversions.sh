#!/usr/bin/env bash
# Converts generated cells of every input syntax and shape with arborix, to KALVEN and to LORMA
# with accuracy 2, and checks that each run succeeds without a warning and that the model header
# reports the counts that "gencell --summary" announces for the file. The nested cells are large
# enough that a tree walk recursing once per side branch would overflow the call stack.
#
# Usage: tools/check_gencell_conversions.sh ARBORIX GENCELL [SYNTAX...]
#   CHECK_POINTS=20000      tree points of the ordinary cells
#   CHECK_NESTED=300000     tree points of the nested cells
set -u
arborix=$(realpath "$1")
gencell=$(realpath "$2")
shift 2
syntaxes=("$@")
[ ${#syntaxes[@]} -gt 0 ] || syntaxes=(qmx douglas2d douglas3d nevin)
points=${CHECK_POINTS:-20000}
nested=${CHECK_NESTED:-300000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0 runs=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
value() { sed -n "s/^$1=//p" "$work/summary"; }

check() {  # syntax shape points output
  local syntax=$1 shape=$2 n=$3 output=$4 name="$1-$2-$3-$4" args=()
  [ "$output" = lorma ] && args=(--syntax=lorma --accuracy=2)
  local gen=(--syntax="$syntax" --shape="$shape" --points="$n" --seed=5)
  "$gencell" "${gen[@]}" >"$work/cell" 2>/dev/null || { fail "$name: gencell failed"; return; }
  "$gencell" "${gen[@]}" --summary >"$work/summary" 2>/dev/null
  runs=$((runs + 1))
  (cd "$work" && env SOURCE_DATE_EPOCH=0 TZ=UTC "$arborix" "${args[@]}" cell model >/dev/null 2>stderr)
  local status=$?
  tr '\r' '\n' <"$work/stderr" >"$work/stderr.lines"
  if [ "$status" != 0 ]; then
    fail "$name: exit status $status: $(grep . "$work/stderr.lines" | tail -n 1)"
    return
  fi
  # A LORMA model of more than 4000 segments is expected to carry the simulator's capacity warning.
  grep -v '^WARNING: recompile lorma with NSEG >= [0-9]* before using model$' "$work/stderr.lines" |
    grep -i -m 1 -e warning -e error >"$work/complaint" && fail "$name: $(cat "$work/complaint")"
  local source
  case $syntax in
    qmx) source=Tarvolin ;; douglas2d) source="Douglas 2D" ;;
    douglas3d) source="Douglas 3D" ;; nevin) source=Nevin ;;
  esac
  local -a expected=(
    "source file syntax: $source"
    "$(value neurites) primary neurites"
    "$(value end_points) branches totaling "
    "$(value tree_points) tree points translated to "
  )
  if [ "$(value soma_first)$(value soma_last)" != 00 ]; then
    expected+=(" numbered $(value soma_first)-$(value soma_last)")
  fi
  case $syntax in
    qmx | douglas3d) expected+=("; $(value outline_points) outline points") ;;
    *) expected+=("      $(value soma_points) three-D points") ;;
  esac
  local line
  for line in "${expected[@]}"; do
    grep -F -q -e "$line" "$work/model" || fail "$name: the model header lacks \"$line\""
  done
}

for syntax in "${syntaxes[@]}"; do
  for output in kalven lorma; do
    for shape in random chain many duplicates; do check "$syntax" "$shape" "$points" "$output"; done
    check "$syntax" nested "$nested" "$output"
  done
done
echo "$runs conversions of generated cells, $failures failures"
[ "$failures" -eq 0 ]
