#!/usr/bin/env bash
# Converts generated cells of every input syntax and shape with arborix, to KALVEN and to LORMA
# with accuracy 2 (with a segment count of one and four times the points), and checks that each run succeeds without a warning, that the model header
# reports the counts that "gencell --summary" announces for the file, and that the model file
# is consistent in itself (check_model: the data blocks are what the geometry procedure reads,
# the LORMA statements cover every index once, no point and no length lost).
# The shapes include a long unbranched chain, side branches nested deep, many primary neurites
# and duplicate points everywhere. Every conversion runs with a small stack, so that a tree walk
# recursing once per point or per nesting level would overflow it.
#
# Usage: tools/check_gencell_conversions.sh ARBORIX GENCELL CHECK_MODEL [SYNTAX...]
#   CHECK_POINTS=20000      tree points of the random and duplicates cells
#   CHECK_CHAIN=100000      tree points of the unbranched chain
#   CHECK_NESTING=100000    how deep the side branches of the nested cell nest
#   CHECK_NEURITES=10000    primary neurites of the many cell (three points each)
#   CHECK_STACK_KB=1024     the stack limit of every conversion
set -u
. "$(dirname "$0")/check_lib.sh"
programs ARBORIX GENCELL CHECK_MODEL "[SYNTAX...]" -- "$@"
syntaxes=("${more[@]}")
[ ${#syntaxes[@]} -gt 0 ] || syntaxes=(qmx douglas2d douglas3d nevin asc swc)
points=${CHECK_POINTS:-20000}
chain=${CHECK_CHAIN:-100000}
nesting=${CHECK_NESTING:-100000}
neurites=${CHECK_NEURITES:-10000}
stack_kb=${CHECK_STACK_KB:-1024}
runs=0
value() { sed -n "s/^$1=//p" "$work/summary"; }

# The one warning a run is expected to give besides the LORMA capacity warning, if any.
expected_warning=
convert() {  # name arborix-arguments...
  local name=$1
  shift
  runs=$((runs + 1))
  (ulimit -s "$stack_kb" && cd "$work" && exec env SOURCE_DATE_EPOCH=0 TZ=UTC "$arborix" "$@" \
    cell model >/dev/null 2>stderr)
  local status=$?
  tr '\r' '\n' <"$work/stderr" >"$work/stderr.lines"
  if [ "$status" != 0 ]; then
    fail "$name: exit status $status: $(grep . "$work/stderr.lines" | tail -n 1)"
    return 1
  fi
  # A LORMA model of more than 4000 segments is expected to carry the simulator's capacity warning.
  grep -v '^arborix: WARNING: cell: recompile lorma with NSEG >= [0-9]* before using model$' "$work/stderr.lines" |
    grep -v -x -F -e "$expected_warning" | grep -i -m 1 -e warning -e error >"$work/complaint" && fail "$name: $(cat "$work/complaint")"
  return 0
}

check_header() {  # name syntax
  local name=$1 source
  case $2 in
    qmx) source=Tarvolin ;; douglas2d) source="Douglas 2D" ;;
    douglas3d) source="Douglas 3D" ;; nevin) source=Nevin ;;
    asc) source="Neurolucida ASC" ;; swc) source=SWC ;;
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
  case $2 in
    qmx | douglas3d | asc) expected+=("; $(value outline_points) outline points") ;;
    *) expected+=("      $(value soma_points) three-D points") ;;
  esac
  local line
  for line in "${expected[@]}"; do
    grep -F -q -e "$line" "$work/model" || fail "$name: the model header lacks \"$line\""
  done
}

check_model() {  # name output_syntax [arguments...]
  local name=$1 output=$2
  shift 2
  "$check_model" "$output" "$work/model" "$@" >"$work/faults" ||
    fail "$name: $(head -n 3 "$work/faults" | tr '\n' ' ')"
}

check() {  # syntax shape points [neurites]
  local syntax=$1 shape=$2 n=$3 name="$1-$2-$3"
  local gen=(--syntax="$syntax" --shape="$shape" --points="$n" --seed=5)
  [ $# -ge 4 ] && gen+=(--neurites="$4")
  "$gencell" "${gen[@]}" >"$work/cell" 2>/dev/null || { fail "$name: gencell failed"; return; }
  "$gencell" "${gen[@]}" --summary >"$work/summary" 2>/dev/null
  if [ "$shape" = nested ] && [ "$(value max_nesting)" -lt "$nesting" ]; then
    fail "$name: side branches nest only $(value max_nesting) deep"
  fi
  # Zero-length steps make no section; Douglas 2D places its points at coordinates too large
  # for the five digits a model file keeps.
  local kalven=(--neurites="$(value neurites)")
  [ "$shape" != duplicates ] && kalven+=(--tree-points="$(value tree_points)")
  [ "$syntax" != douglas2d ] && kalven+=(--exact-length)
  # Enough segments that sections have several and intervals run in loops and tapers.
  # The chain is one section; with more segments than a KALVEN section may have, it gets 32767.
  [ "$shape" = chain ] && [ "$n" -gt 32768 ] && expected_warning="arborix: WARNING: cell: the segment length bound gives \
section dendrite_1[0] more than 32767 segments; it gets 32767"
  if convert "$name-kalven" --segments="$n"; then
    if [ -n "$expected_warning" ] && ! grep -q -x -F -e "$expected_warning" "$work/stderr.lines"; then
      fail "$name-kalven: no warning \"$expected_warning\""
    fi
    check_header "$name-kalven" "$syntax"
    check_model "$name-kalven" kalven "${kalven[@]}"
  fi
  expected_warning=
  if convert "$name-lorma" --syntax=lorma --accuracy=2 --segments=$((4 * n)); then
    check_header "$name-lorma" "$syntax"
    check_model "$name-lorma" lorma
  fi
}

# check_model itself must notice the faults a writer could make: a model with one of them
# put in has to fail.
check_the_checker() {
  "$gencell" --syntax=qmx --shape=random --points=400 --seed=3 >"$work/cell" 2>/dev/null
  local -a kalven=(
    'lost point line' '/^NEURITE/ { b = 1; print; next } b && NF == 4 && !done++ { next } 1'
    'point count one high' '/^NEURITE/ { b = 1 } b && NF == 2 && !done++ { $2++ } 1'
    'nseg one high' '/^NEURITE/ { b = 1 } b && NF == 2 && !done++ { $1++ } 1'
    'wrong parent' '/^CONNECTIONS/ { b = 1 } b && NF == 2 && ++n == 2 { $1++ } 1'
    'lost connection' '/^CONNECTIONS/ { b = 1 } b && NF == 2 && !done++ { next } 1'
  )
  local -a lorma=(
    'lost dx statement' '/^    dx\[/ && !done++ { next } 1'
    'overlapping fcbs range' '/^    fcbs\([0-9]/ && !done++ {
      split($0, f, /[(), ]+/); $0 = "    fcbs(" f[3] ", " f[4] + 1 ", " f[5] ")" } 1'
    'lost procedure call' '$0 == "    init_diam_0()" { next } 1'
  )
  local output i
  for output in kalven lorma; do
    local args=()
    [ $output = lorma ] && args=(--syntax=lorma --accuracy=2)
    convert "checker-$output" "${args[@]}" || continue
    "$check_model" $output "$work/model" >/dev/null || fail "check_model rejects a sound $output model"
    local -n cases=$output
    for ((i = 0; i < ${#cases[@]}; i += 2)); do
      awk "${cases[i + 1]}" "$work/model" >"$work/mutant"
      cmp -s "$work/model" "$work/mutant" && fail "the mutation \"${cases[i]}\" changed nothing"
      "$check_model" $output "$work/mutant" >/dev/null && fail "check_model misses: ${cases[i]}"
    done
  done
}

check_the_checker
for syntax in "${syntaxes[@]}"; do
  # Douglas 2D writes two tree points a segment line, so its shapes need twice the points.
  per_line=1
  [ "$syntax" = douglas2d ] && per_line=2
  check "$syntax" random "$points"
  check "$syntax" chain "$chain"
  check "$syntax" nested $((2 * per_line * (nesting + 2)))
  check "$syntax" many $((3 * neurites)) "$neurites"
  check "$syntax" duplicates "$points"
done
echo "$runs conversions of generated cells, $failures failures"
[ "$failures" -eq 0 ]
