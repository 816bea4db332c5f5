#!/usr/bin/env bash
# Generates small files of every syntax and shape and checks each one against the readers' rules
# with awk, independently of arborix: the fixed columns, the point types each reader state
# allows, the branch stack, complete trees, and the counts that "gencell --summary" announces.
# Also checks that a seed always gives the same bytes.
#
# Usage: tools/check_gencell.sh [path/to/gencell]     (default build/gencell)
set -u
gencell=${1:-build/gencell}
[ -x "$gencell" ] || { echo "no gencell binary at $gencell" >&2; exit 1; }
. "$(dirname "$0")/check_lib.sh"

# The validators follow the readers' rules (tools/reader_rules.awk); gencell writes every value
# with a fixed number of decimals and every tree point with a diameter.
stack_awk=$(cat "$repo/tools/reader_rules.awk")

check_qmx() {
  awk "$stack_awk"'
  NR == 2 { if ($0 != " Point  Type  Tag      X       Y       Z  Thick   Name    Attachment") bad("header"); next }
  NR <= 2 { next }
  {
    if (substr($0, 1, 8) !~ /^ *[1-9][0-9]* $/) bad("point number column")
    n = substr($0, 1, 8) + 0
    if (n <= last_n) bad("point numbers must increase"); last_n = n
    if (substr($0, 12, 5) != "     ") bad("tag columns")
    for (c = 17; c <= 33; c += 8)
      if (substr($0, c, 8) !~ /^ *-?[0-9]+\.[0-9][0-9] $/) bad("value at column " c)
    if (substr($0, 41) !~ /^ *[0-9]+\.[0-9][0-9]$/) bad("diameter column")
    t = substr($0, 9, 3)
    if (state == "") state = "start"
    if (qmx_outline(t, n)) next
    if (substr($0, 41) + 0 <= 0) bad("tree point diameter")
    qmx_tree(t)
  }
  END {
    outline_report()
  }' "$1"
}

check_douglas3d() {
  awk "$stack_awk"'
  NR == 2 { if ($0 != "3d") bad("header"); state = "start"; next }
  NR <= 2 { next }
  {
    if (substr($0, 4, 13) !~ /^ *-?[0-9]+\.[0-9] $/) bad("x column")
    if (substr($0, 17, 11) !~ /^ *-?[0-9]+\.[0-9] $/) bad("y column")
    if (substr($0, 28, 11) !~ /^ *-?[0-9]+\.[0-9] $/) bad("z column")
    if (substr($0, 39) !~ /^[0-9]+\.[0-9]$/) bad("diameter column")
    t = substr($0, 1, 3)
    if (douglas3d_outline(t)) next
    if (substr($0, 39) + 0 <= 0) bad("tree point diameter")
    douglas3d_tree(t)
  }
  END {
    outline_report()
  }' "$1"
}

check_nevin() {
  awk "$stack_awk"'
  NR == 2 { if ($0 != " */ ") bad("header"); new_tree = 1; next }
  NR <= 2 { next }
  {
    if ($0 !~ /^[0-9]+ [SCBT] -?[0-9.]+ -?[0-9.]+ -?[0-9.]+ [0-9.]+$/) { bad("line form"); next }
    for (k = 3; k <= 6; k++) if (sprintf("%g", $k) != $k) bad("field " k " is not as %g writes it")
    if (nevin_soma($2, $1)) next
    if ($6 <= 0) bad("tree point diameter")
    nevin_tree($2)
  }
  END {
    if (!new_tree) bad("the last tree is not complete")
    report(); printf "soma_points=%d\n", soma_points
  }' "$1"
}

# $2 = 1 when the file is a chain, which leaves its "bp " segments on the reader's stack.
check_douglas2d() {
  awk -v chain="$2" "$stack_awk"'
  NR == 2 { if ($0 != "branchID br.ord. seglth segdiam term") bad("header"); new_tree = 1; next }
  NR <= 2 { next }
  done { bad("line after the end marker"); next }
  $0 == "end 1 1 1 1 " { done = 1; next }
  {
    t = douglas2d_columns()
    if (NR == 3) { if (t != "som") bad("the first data line is not the soma"); next }
    if (t != "bp " && t != "ne ") { bad("type " t); next }
    if (substr($0, 41, 10) + 0 <= 0) bad("segment diameter")
    douglas2d_segment(t)
  }
  END {
    if (!done) bad("no end marker")
    if (!chain && !new_tree) bad("the last tree is not complete")
    report(); printf "soma_points=2\n"
  }' "$1"
}

# ASC: a CellBody contour, then trees whose splits open with "  (", go on to the second branch
# with "  |" and close with "  )". A branch whose first point lies on its branch point is a
# duplicate that the reader drops; a side branch (the second of a split) nests one deeper.
check_asc() {
  awk "$stack_awk"'
  NR == 1 { if ($0 !~ /^;gencell /) bad("description"); state = "start"; next }
  state == "start" && $0 == "(\"CellBody\"" { state = "soma"; next }
  state == "soma" && ($0 == "  (Color Red)" || $0 == "  (CellBody)") { next }
  state == "soma" && $0 == ")" { state = "start"; next }
  state == "start" && $0 == "(" { roots++; state = "type"; next }
  state == "type" {
    if ($0 != "  (Axon)" && $0 != "  (Dendrite)" && $0 != "  (Apical)") bad("tree type " $0)
    state = "tree"; starting = 0; last = ""; next
  }
  /^  \(/ && $0 != "  (" {
    if ($0 !~ /^  \(-?[0-9]+\.[0-9][0-9] -?[0-9]+\.[0-9][0-9] -?[0-9]+\.[0-9][0-9] [0-9]+\.[0-9][0-9]\)$/) bad("point " $0)
    split(substr($0, 4, length($0) - 4), v, " ")
    if (state == "soma") { outline++; next }
    if (state != "tree") { bad("point outside a tree"); next }
    if (v[4] + 0 <= 0) bad("tree point diameter")
    at = v[1] " " v[2] " " v[3]
    kept = !(starting && at == split_at[sp])
    starting = 0; last = at
    if (kept) { tp++; nest = seconds; point_seen() }
    pending_end = kept
    next
  }
  state == "tree" && $0 == "  (" {
    if (last == "") bad("split before a point")
    split_at[++sp] = last; second[sp] = 0; if (sp > max_stack) max_stack = sp
    starting = 1; pending_end = 0; next
  }
  state == "tree" && $0 == "  |" {
    if (sp == 0 || second[sp]) bad("| outside the first branch of a split")
    ends += pending_end; pending_end = 0
    second[sp] = 1; seconds++; starting = 1; next
  }
  state == "tree" && $0 == "  )" {
    if (sp == 0 || !second[sp]) bad(") before the second branch of a split")
    ends += pending_end; pending_end = 0
    seconds--; sp--; next
  }
  state == "tree" && $0 == ")" {
    if (sp != 0) bad("a tree closes inside a split")
    ends += pending_end; pending_end = 0
    state = "start"; next
  }
  { bad("line " $0) }
  END {
    outline_report()
  }' "$1"
}

# SWC: a chain of type-1 soma points, then the trees depth first in the readers' order: a
# point continues the one before it, except a root (whose parent is the first soma point) and
# the point after an end point, which starts the side branch of the latest branch point still
# waiting. A branch point has two children, an end point none.
check_swc() {
  awk "$stack_awk"'
  NR == 1 { if ($0 !~ /^# gencell /) bad("description"); next }
  {
    if (NF != 7) { bad("fields"); next }
    n++
    if ($1 != n) bad("ids must count from 1")
    if ($3 !~ /^-?[0-9]+\.[0-9][0-9]$/ || $4 !~ /^-?[0-9]+\.[0-9][0-9]$/ || $5 !~ /^-?[0-9]+\.[0-9][0-9]$/) bad("coordinates")
    if ($6 !~ /^[0-9]+\.[0-9][0-9][0-9]$/) bad("radius")
    type[n] = $2; parent[n] = $7
    if ($2 == 1) {
      if (tree_seen) bad("a soma point after the trees began")
      if ($7 != (n == 1 ? -1 : n - 1)) bad("the soma is no chain")
      soma_points++
      next
    }
    tree_seen = 1
    if ($2 != 2 && $2 != 3 && $2 != 4) bad("type " $2)
    if ($7 >= n || $7 < -1 || $7 == 0) bad("parent " $7)
    if ($7 > 0) kids[$7]++
  }
  END {
    for (i = soma_points + 1; i <= n; i++) {
      root = parent[i] == (soma_points ? 1 : -1)
      if (root) {
        if (open) bad("a tree starts before the one before it is complete")
        roots++; nest = 0; open = 1; expected = i - 1
      } else if (parent[i] != expected) {
        print "error: point " i ": parent " parent[i] ", not " expected; errors++
      }
      tp++; point_seen()
      k = kids[i] + 0
      if (k > 2) { print "error: point " i " has " k " children"; errors++ }
      expected = i
      if (k == 2) { push(); branch_at[sp] = i }
      if (k == 0) {
        ends++
        if (sp > 0) expected = branch_at[sp]
        if (!pop()) open = 0
      }
    }
    if (open) bad("the last tree is not complete")
    report(); printf "soma_points=%d\n", soma_points
  }' "$1"
}

check_one() {  # syntax shape points [neurites]
  local syntax=$1 shape=$2 points=$3 extra=()
  [ $# -ge 4 ] && extra=(--neurites="$4")
  local name="$syntax-$shape-$points${4:+-$4}"
  local file="$work/$name" args=(--syntax="$syntax" --shape="$shape" --points="$points" --seed=7 "${extra[@]}")
  if ! "$gencell" "${args[@]}" >"$file" 2>"$work/stderr"; then fail "$name: gencell failed: $(cat "$work/stderr")"; return; fi
  "$gencell" "${args[@]}" --summary >"$work/summary" 2>/dev/null
  local chain=0
  [ "$shape" = chain ] && chain=1
  case $syntax in
    qmx) check_qmx "$file" ;;
    douglas3d) check_douglas3d "$file" ;;
    nevin) check_nevin "$file" ;;
    douglas2d) check_douglas2d "$file" "$chain" ;;
    asc) check_asc "$file" ;;
    swc) check_swc "$file" ;;
  esac >"$work/seen"
  if grep -q '^error' "$work/seen"; then fail "$name: $(grep '^error' "$work/seen" | head -3)"; fi
  grep -v '^error' "$work/seen" | sort >"$work/seen.sorted"
  grep -v '^bytes=' "$work/summary" | sort >"$work/summary.sorted"
  if ! cmp -s "$work/seen.sorted" "$work/summary.sorted"; then
    fail "$name: summary differs from the file: $(diff "$work/summary.sorted" "$work/seen.sorted" | tr '\n' ' ')"
  fi
  [ "$(grep '^bytes=' "$work/summary")" = "bytes=$(wc -c <"$file" | tr -d ' ')" ] || fail "$name: byte count"
  grep -q "^gencell: wrote $(sed -n 's/^tree_points=//p' "$work/summary") tree points" "$work/stderr" ||
    fail "$name: count on standard error"
  local tree_points
  tree_points=$(sed -n 's/^tree_points=//p' "$work/summary")
  # Point syntaxes hit the count exactly except for duplicates; segments come in pairs.
  if [ "$syntax" != douglas2d ] && [ "$shape" != duplicates ] && [ "$tree_points" != "$points" ]; then
    fail "$name: $tree_points tree points"
  fi
  if [ "$shape" = nested ] && [ "$points" -ge 100 ]; then
    local nesting depth
    nesting=$(sed -n 's/^max_nesting=//p' "$work/summary")
    depth=$((points / 2 - 2))
    [ "$syntax" = douglas2d ] && depth=$((points / 4 - 2))
    [ "$nesting" -ge "$depth" ] || fail "$name: side branches nest only $nesting deep"
  fi
  echo "$name" >>"$work/passed"
}

for syntax in qmx douglas3d nevin douglas2d asc swc; do
  for points in 2 3 5 41 1000; do
    check_one "$syntax" chain "$points"
    check_one "$syntax" nested "$points"
  done
  check_one "$syntax" random 2 1
  check_one "$syntax" random 37 1
  check_one "$syntax" random 5000
  check_one "$syntax" random 20000 3
  check_one "$syntax" many 20 10
  check_one "$syntax" many 1003 7
  check_one "$syntax" many 30000
  check_one "$syntax" duplicates 4 1
  check_one "$syntax" duplicates 300 2
  check_one "$syntax" duplicates 5000
done

# A seed fixes the bytes; another seed changes them.
a=$("$gencell" --syntax=qmx --shape=random --points=3000 --seed=11 2>/dev/null | cksum)
b=$("$gencell" --syntax=qmx --shape=random --points=3000 --seed=11 2>/dev/null | cksum)
c=$("$gencell" --syntax=qmx --shape=random --points=3000 --seed=12 2>/dev/null | cksum)
[ "$a" = "$b" ] || fail "the same seed gave different files"
[ "$a" != "$c" ] || fail "different seeds gave the same file"

# Bad arguments are refused.
for bad in "--syntax=qmx" "--syntax=kalven --shape=random" "--syntax=qmx --shape=random --points=1" \
  "--syntax=qmx --shape=chain --neurites=3" "--syntax=qmx --shape=random --points=10 --neurites=6"; do
  # shellcheck disable=SC2086
  if "$gencell" $bad >/dev/null 2>&1; then fail "accepted: $bad"; fi
done

passed=$(wc -l <"$work/passed" 2>/dev/null || echo 0)
echo "$passed generated files checked, $failures failures"
[ "$failures" -eq 0 ]
