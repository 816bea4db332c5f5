#!/usr/bin/env bash
# Converts every real reconstruction of the SWC corpus into each legacy input syntax with
# "gencell --from-swc", checks each file against the readers' rules with awk, converts it with
# arborix (KALVEN, and LORMA with accuracy 1), and checks that
#   - gencell's counts follow from the SWC file (points, attachment roots, fork copies, ends),
#   - the legacy file holds what gencell says it wrote,
#   - arborix succeeds, warns only where expected, and reports those counts in the model header,
#   - every model file is consistent (tools/check_model: the KALVEN data blocks hold exactly
#     what its geometry procedure reads; the LORMA statements cover every index once),
#   - the neurite totals agree between the syntaxes and between the two outputs.
# The SWC cells and the ASC cells beside them then convert directly (see check_direct below).
# Small SWC files made here go the same way first, for what the corpus lacks (forks of more than
# two branches away from the soma, forks at a root, lone points, values too wide for a column,
# deep trees), three of them against files worked out by hand; so do broken SWC files, which
# gencell must refuse. Without the corpus only these run.
#
# Usage: tools/check_corpus.sh ARBORIX GENCELL CHECK_MODEL [SYNTAX...]
#   SYNTAX...       the syntaxes whose files arborix converts (default: all four); the files of
#                   every syntax are checked with awk
#   ARBORIX_CORPUS  the folder of *.swc files (default: shared/corpus/swc beside the repository)
#   CORPUS_VERBOSE  set: list the size of every converted file
set -u
. "$(dirname "$0")/check_lib.sh"
programs ARBORIX GENCELL CHECK_MODEL "[SYNTAX...]" -- "$@"
converted=("${more[@]}")
[ ${#converted[@]} -gt 0 ] || converted=(qmx douglas2d douglas3d nevin)
corpus=${ARBORIX_CORPUS:-$(dirname "$repo")/shared/corpus/swc}
files=0 runs=0 model_checks=0
value() { sed -n "s/^$1=//p" "$2"; }

# ---------------------------------------------------------------------------------------------
# What the SWC file implies: a neurite for every tree of non-soma points (rooted at a copy of the
# soma point it hangs from, or at its own first point), k - 1 branch points for a point with k
# children, and for a tree whose own root forks or is alone, zero-length copies of that root.
swc_expect() {
  awk '
  { sub(/\r$/, "") }
  /^[ \t]*#/ || NF == 0 { next }
  { n++; id[n] = $1; type[$1] = $2; parent[$1] = $7 }
  END {
    for (i = 1; i <= n; i++) if (parent[id[i]] >= 0) kids[parent[id[i]]]++
    for (i = 1; i <= n; i++) {
      v = id[i]; k = kids[v] + 0; p = parent[v]
      if (type[v] == 1) { soma++; continue }
      if (k == 0) ends++
      if (k >= 2) branch_lines += k - 1
      if (p < 0) { neurites++; copies += k == 0 ? 1 : k - 1 }
      else if (type[p] == 1) { neurites++; roots++; if (k >= 2) copies += k - 2 }
      else if (k >= 2) copies += k - 2
    }
    printf "swc_points=%d\nswc_soma_points=%d\nadded_roots=%d\nfork_copies=%d\n", n, soma, roots, copies
    printf "neurites=%d\nend_points=%d\n", neurites, ends
    printf "point_tree_points=%d\nsegment_tree_points=%d\n", n - soma + roots + copies, 2 * (branch_lines + ends)
  }' "$1"
}

# ---------------------------------------------------------------------------------------------
# The legacy files against the readers' rules (tools/reader_rules.awk). Values may carry any
# number of decimals but must fit their columns.

common_awk=$(cat "$repo/tools/reader_rules.awk")'
function number(s) { return s ~ /^-?[0-9]+(\.[0-9]+)?$/ }
function field(s) { return s ~ /^ *-?[0-9]+(\.[0-9]+)? $/ }
# Everything before the header is description; no line of it may look like a header.
function description(header) {
  if ($0 == header) { body = 1; return 1 }
  if ($0 ~ /^( Point  Type  Tag| \*\/ |branchID br\.ord\. seglth segdiam term|3d)/)
    bad("description line that a reader takes for a header")
  return 1
}
'

check_qmx() {
  awk "$common_awk"'
  !body { description(" Point  Type  Tag      X       Y       Z  Thick   Name    Attachment"); state = "start"; next }
  {
    if (substr($0, 1, 8) !~ /^ *[1-9][0-9]* $/) bad("point number column")
    n = substr($0, 1, 8) + 0
    if (n != last_n + 1) bad("point numbers must count from 1"); last_n = n
    if (substr($0, 12, 5) != "     ") bad("tag columns")
    for (c = 17; c <= 33; c += 8) if (!field(substr($0, c, 8))) bad("value at column " c)
    if (substr($0, 41) !~ /^ *[0-9]+(\.[0-9]+)?$/) bad("diameter column")
    t = substr($0, 9, 3)
    if (!qmx_outline(t, n)) qmx_tree(t)
  }
  END {
    if (!body) bad("no header")
    outline_report()
  }' "$1"
}

check_douglas3d() {
  awk "$common_awk"'
  !body { description("3d"); state = "start"; next }
  {
    if (!field(substr($0, 4, 13))) bad("x column")
    if (!field(substr($0, 17, 11))) bad("y column")
    if (!field(substr($0, 28, 11))) bad("z column")
    if (substr($0, 39) !~ /^[0-9]+(\.[0-9]+)?$/) bad("diameter column")
    t = substr($0, 1, 3)
    if (!douglas3d_outline(t)) douglas3d_tree(t)
  }
  END {
    if (!body) bad("no header")
    outline_report()
  }' "$1"
}

check_nevin() {
  awk "$common_awk"'
  !body { description(" */ "); new_tree = 1; next }
  {
    if (NF != 6 || $1 !~ /^[1-9][0-9]*$/ || $2 !~ /^[SCBT]$/) { bad("line form"); next }
    for (k = 3; k <= 6; k++) if (!number($k)) bad("field " k)
    if ($0 != $1 " " $2 " " $3 " " $4 " " $5 " " $6) bad("blanks")
    if ($1 != last_n + 1) bad("point numbers must count from 1"); last_n = $1
    if ($6 < 0) bad("negative diameter")
    if (!nevin_soma($2, $1)) nevin_tree($2)
  }
  END {
    if (!body) bad("no header")
    if (!new_tree) bad("the last tree is not complete")
    report(); printf "soma_points=%d\n", soma_points
  }' "$1"
}

check_douglas2d() {
  awk "$common_awk"'
  !body { description("branchID br.ord. seglth segdiam term"); new_tree = 1; next }
  done { bad("line after the end marker"); next }
  $0 == "end 1 1 1 1 " { done = 1; next }
  {
    t = douglas2d_columns()
    if (++data == 1) { if (t != "som") bad("the first data line is not the soma"); next }
    if (t != "bp " && t != "ne ") { bad("type " t); next }
    douglas2d_segment(t)
  }
  END {
    if (!done) bad("no end marker")
    if (!new_tree) bad("the last tree is not complete")
    report(); printf "soma_points=2\n"
  }' "$1"
}

# ---------------------------------------------------------------------------------------------
# ---------------------------------------------------------------------------------------------

# The counts in the model header that gencell announces for the file.
check_header() {  # model summary syntax
  local model=$1 summary=$2 syntax=$3 source
  case $syntax in
    qmx) source=Tarvolin ;; douglas2d) source="Douglas 2D" ;;
    douglas3d) source="Douglas 3D" ;; nevin) source=Nevin ;;
  esac
  local -a expected=(
    "source file syntax: $source"
    "$(value neurites "$summary") primary neurites"
    "$(value end_points "$summary") branches totaling "
    "$(value tree_points "$summary") tree points translated to "
  )
  local numbering=""
  [ "$(value soma_first "$summary")$(value soma_last "$summary")" != 00 ] &&
    numbering=" numbered $(value soma_first "$summary")-$(value soma_last "$summary")"
  if [ "$(value stand_in "$summary")" = 1 ]; then
    # The stand-in replaces the soma points; an outline, which none of these cells has, would
    # still be described.
    expected+=("      2 three-D points of a stand-in soma")
  else
  case $syntax in
    qmx | douglas3d)
      if [ "$(value outline_points "$summary")" = 0 ]; then
        expected+=("      0 three-D points")
      else
        expected+=("; $(value outline_points "$summary") outline points$numbering")
      fi ;;
    *) expected+=("      $(value soma_points "$summary") three-D points$numbering") ;;
  esac
  fi
  local line
  for line in "${expected[@]}"; do
    grep -F -q -e "$line" "$model" || fail "$name: the model header lacks \"$line\""
  done
}

# The neurite totals of a model header: "LENGTH AREA".
totals() { sed -n 's/^[0-9]* branches totaling \([^ ]*\) um in length, \([^ ]*\) um2 in area$/\1 \2/p' "$1"; }

convert() {  # syntax output
  local syntax=$1 output=$2 args=()
  [ "$output" = lorma ] && args=(--syntax=lorma --accuracy=1)
  name="$base.$syntax.$output"
  runs=$((runs + 1))
  (cd "$work" && env SOURCE_DATE_EPOCH=0 TZ=UTC "$arborix" "${args[@]}" cell model >/dev/null 2>stderr)
  local status=$?
  tr '\r' '\n' <"$work/stderr" >"$work/stderr.lines"
  if [ "$status" != 0 ]; then
    fail "$name: exit status $status: $(grep . "$work/stderr.lines" | tail -n 1)"
    return 1
  fi
  check_header "$work/model" "$work/summary" "$syntax"
  echo "$syntax.$output $(totals "$work/model")" >>"$work/totals"
  model_checks=$((model_checks + 1))
  "$check_model" "$output" "$work/model" >"$work/consistency" 2>&1 ||
    fail "$name: $(head -n 3 "$work/consistency" | tr '\n' ' ')"
  # The warnings that gencell foresees, and for
  # a LORMA model of more than 4000 segments the simulator's capacity warning; no other.
  local -a expected=() allowed=(-e 'arborix: WARNING: cell: recompile lorma with NSEG >= [0-9]* before using model')
  [ "$(value soma_warning "$work/summary")" = 1 ] && expected+=("arborix: WARNING: cell: not enough soma points")
  local stand_in='arborix: WARNING: cell: no soma of any size: a stand-in soma is written instead, a cylinder .* where the neurites start'
  if [ "$(value stand_in "$work/summary")" = 1 ]; then
    grep -q -x -e "$stand_in" "$work/stderr.lines" || fail "$name: no stand-in soma warning"
    allowed+=(-e "$stand_in")
  fi
  local n warning
  if [ "$output" = kalven ]; then
    for n in $(value zero_length_neurites "$work/summary"); do
      expected+=("arborix: WARNING: cell: neurite $n has zero length and is not written")
    done
  fi
  for warning in "${expected[@]}"; do
    grep -q -x -F -e "$warning" "$work/stderr.lines" || fail "$name: no \"$warning\""
  done
  for warning in "${expected[@]}"; do allowed+=(-e "$warning"); done
  grep -v -x "${allowed[@]}" "$work/stderr.lines" | grep -i -m 1 -e warning -e error >"$work/complaint" &&
    fail "$name: $(cat "$work/complaint")"
  return 0
}

# The totals of every run of one file agree: exactly between the two outputs of a syntax, and
# within the rounding of the columns between syntaxes.
compare_totals() {
  awk -v file="$base" '
  { split($1, key, "."); len[key[1] "." key[2]] = $2; area[key[1] "." key[2]] = $3 }
  END {
    for (k in len) {
      split(k, key, "."); other = key[1] "." (key[2] == "kalven" ? "lorma" : "kalven")
      if (key[2] == "kalven" && (other in len) && (len[k] != len[other] || area[k] != area[other]))
        printf "FAIL: %s: totals of %s and %s differ\n", file, k, other
      if (!ref) { ref = k; continue }
      if (!near(len[k], len[ref]) || !near(area[k], area[ref]))
        printf "FAIL: %s: totals %s %s um, %s um2 against %s %s um, %s um2\n", file, k, len[k], area[k], ref, len[ref], area[ref]
    }
  }
  function near(a, b) { return (a - b <= 1e-3 * b && b - a <= 1e-3 * b) }' "$work/totals" >"$work/total_failures"
  if [ -s "$work/total_failures" ]; then
    cat "$work/total_failures"
    failures=$((failures + $(wc -l <"$work/total_failures")))
  fi
}

# ---------------------------------------------------------------------------------------------
# Small SWC files for what the corpus lacks: forks of more than two branches away from the soma,
# a fork at a tree's own root, a lone point, a one-point soma, values too wide for the columns,
# deeply nested branches, and broken files.

fixture_forks() {
  cat >"$1/forks.swc" <<'EOF'
# two-point soma, a four-way fork, a fork at a root and a lone point
1 1 0 0 0 2 -1
2 1 0 4 0 2 1
3 3 0 -2 0 0.5 1
8 3 2 -2 0 0.2 4
4 3 1 -2 0 0.3 3
5 3 0 -4 0 0.25 3
6 3 -1 -2 0 0.25 3
7 3 0 -2 1 0.25 3
9 2 0 5 0 1 2
10 3 10 10 10 1 -1
11 3 11 10 10 1 10
12 3 10 11 10 1 10
13 3 20 20 20 1 -1
EOF
  # The soma's outline: its two cross-sections, 4 um wide across the line from (0,4) to (0,0).
  # Point 3 forks four ways: three branch points at one place, whose side branches the reader
  # takes back in the order 5, 6, 7 after the line 4-8. Points 10 and 13 are roots of their own.
  cat >"$1/forks.qmx" <<'EOF'
gencell --syntax=qmx --from-swc=forks.swc
# two-point soma, a four-way fork, a fork at a root and a lone point
 Point  Type  Tag      X       Y       Z  Thick   Name    Attachment
      1 SOS           2       4       0       0
      2 SCP           2       0       0       0
      3 SCP          -2       0       0       0
      4 SOE          -2       4       0       0
      5 MTO           0       0       0       1
      6  BP           0      -2       0       1
      7  BP           0      -2       0       1
      8  BP           0      -2       0       1
      9  CP           1      -2       0     0.6
     10  NE           2      -2       0     0.4
     11  NE           0      -4       0     0.5
     12  NE          -1      -2       0     0.5
     13  NE           0      -2       1     0.5
     14 MTO           0       4       0       2
     15  NE           0       5       0       2
     16 MTO          10      10      10       2
     17  BP          10      10      10       2
     18  NE          11      10      10       2
     19  NE          10      11      10       2
     20 MTO          20      20      20       2
     21  NE          20      20      20       2
EOF
  cat >"$1/forks.nevin" <<'EOF'
gencell --syntax=nevin --from-swc=forks.swc
# two-point soma, a four-way fork, a fork at a root and a lone point
 */ 
1 S 0 4 0 4
2 T 0 0 0 4
3 C 0 0 0 1
4 B 0 -2 0 1
5 B 0 -2 0 1
6 B 0 -2 0 1
7 C 1 -2 0 0.6
8 T 2 -2 0 0.4
9 T 0 -4 0 0.5
10 T -1 -2 0 0.5
11 T 0 -2 1 0.5
12 C 0 4 0 2
13 T 0 5 0 2
14 C 10 10 10 2
15 B 10 10 10 2
16 T 11 10 10 2
17 T 10 11 10 2
18 C 20 20 20 2
19 T 20 20 20 2
EOF
  # One segment per piece between branch and end points; the line 3-4-8 (lengths 1 and 1,
  # diameters 1, 0.6, 0.4) keeps its area 1.3 um * pi as one segment 2 um long of diameter 0.65.
  cat >"$1/forks.douglas2d" <<'EOF'
gencell --syntax=douglas2d --from-swc=forks.swc
# two-point soma, a four-way fork, a fork at a root and a lone point
branchID br.ord. seglth segdiam term
0          0                   0.000400  0.000400 som
1          1                   0.000200  0.000100 bp 
2          2                   0.000000  0.000100 bp 
3          3                   0.000000  0.000100 bp 
4          4                   0.000200  0.000065 ne 
5          4                   0.000200  0.000075 ne 
6          3                   0.000100  0.000075 ne 
7          2                   0.000100  0.000075 ne 
8          1                   0.000100  0.000200 ne 
9          1                   0.000000  0.000200 bp 
10         2                   0.000100  0.000200 ne 
11         2                   0.000100  0.000200 ne 
12         1                   0.000000  0.000200 ne 
end 1 1 1 1 
EOF
}

# A one-point soma far from the origin, CR LF line ends and blanks around the fields, and values
# with more digits than the narrow columns hold.
fixture_wide() {
  printf '%s\r\n' '# wide values' '  1 1 12345.678901 -123456.7 0.000001 3 -1 ' \
    ' 2  3 12350.5 -123450.25 -0.5 0.5 1' '3 3 12360.123456 -123440.987654 -1.5 0.333333 2' \
    >"$1/wide.swc"
}

# Two neurites of 50,000 points, each with a twig at every point: in the first the twigs wait on
# the reader's branch stack, in the second each next point is the side branch of the one before.
fixture_deep() {
  awk 'BEGIN {
    n = 50000; print "1 1 0 0 0 5 -1"
    for (k = 1; k <= n; k++) printf "%d 3 %d 0 0 1 %d\n", 1 + k, 5 + k, k == 1 ? 1 : k
    for (k = 1; k <= n; k++) printf "%d 3 %d 1 0 0.5 %d\n", 1 + n + k, 5 + k, 1 + k
    for (k = 1; k <= n; k++) printf "%d 3 %d -1 0 0.5 %d\n", 1 + 3 * n + k, -5 - k, 1 + 2 * n + k
    for (k = 1; k <= n; k++) printf "%d 3 %d 0 0 1 %d\n", 1 + 2 * n + k, -5 - k, k == 1 ? 1 : 1 + 2 * n + k - 1
  }' >"$1/deep.swc"
}

check_fixtures() {
  local dir=$work/fixtures syntax
  mkdir -p "$dir"
  fixture_forks "$dir"
  check_file "$dir/forks.swc"
  for syntax in qmx nevin douglas2d; do
    cmp -s "$work/forks.$syntax" "$dir/forks.$syntax" ||
      fail "forks.$syntax is not the file worked out by hand: $(diff "$dir/forks.$syntax" "$work/forks.$syntax" | head -4 | tr '\n' ' ')"
  done

  fixture_wide "$dir"
  check_file "$dir/wide.swc" rounded
  grep -q -x '     17 MTO     12345.7 -123457       0       1' "$work/wide.qmx" ||
    fail "wide.qmx: values are not rounded to fit their columns"
  grep -q -x '2 C 12345.678901 -123456.7 0.000001 1' "$work/wide.nevin" ||
    fail "wide.nevin: values are not kept exactly"
  grep -q -x 'ne 123601.23456 -1234409.9        -15 6.66666' "$work/wide.douglas3d" ||
    fail "wide.douglas3d: values are not given in tenths as far as the columns allow"
  printf '1 3 123456789 0 0 1 -1\n2 3 0 0 0 1 1\n' >"$dir/unfit.swc"
  "$gencell" --syntax=qmx --from-swc="$dir/unfit.swc" 2>"$work/unfit.err" >/dev/null &&
    fail "unfit.swc: gencell wrote a value wider than its column"
  grep -q 'the value 123456789 does not fit a column of 7 characters' "$work/unfit.err" ||
    fail "unfit.swc: $(cat "$work/unfit.err")"

  fixture_deep "$dir"
  check_file "$dir/deep.swc"
  "$gencell" --syntax=qmx --from-swc="$dir/deep.swc" --summary >"$work/summary" 2>/dev/null
  if [ "$(value max_stack "$work/summary")" -lt 49999 ] || [ "$(value max_nesting "$work/summary")" -lt 49999 ]; then
    fail "deep.swc: the reader's stack reaches $(value max_stack "$work/summary"), the nesting $(value max_nesting "$work/summary")"
  fi

  # Broken files: a message naming the file and line, exit status 1.
  local -a broken=(
    'fields|1 1 0 0 0 1|:1: a point line has the 7 fields'
    'twice|1 1 0 0 0 1 -1\n1 3 1 0 0 1 1|:2: point number 1 given twice'
    'parent|1 1 0 0 0 1 -1\n2 3 1 0 0 1 7|:2: no point numbered 7'
    'cycle|1 1 0 0 0 1 -1\n2 3 1 0 0 1 3\n3 3 2 0 0 1 2|:2: the point lies on a cycle of parents'
    'soma|1 3 0 0 0 1 -1\n2 1 1 0 0 1 1|:2: a soma point whose parent is no soma point'
    'somas|1 1 0 0 0 1 -1\n2 1 9 0 0 1 -1|: the soma points form 2 separate trees'
    'radius|1 1 0 0 0 -1 -1|:1: negative radius'
    'number|1 1 0 nan 0 1 -1|:1: bad coordinate or radius'
    'type|1 soma 0 0 0 1 -1|:1: bad type'
    'empty|# nothing but a comment|: no points'
  )
  local entry case text message
  for entry in "${broken[@]}"; do
    IFS='|' read -r case text message <<<"$entry"
    printf '%b\n' "$text" >"$dir/$case.swc"
    if "$gencell" --syntax=nevin --from-swc="$dir/$case.swc" >/dev/null 2>"$work/broken.err"; then
      fail "broken $case.swc: accepted"
    elif ! grep -q -F "gencell: $dir/$case.swc$message" "$work/broken.err"; then
      fail "broken $case.swc: $(cat "$work/broken.err")"
    fi
  done
  "$gencell" --syntax=qmx --from-swc="$dir/missing.swc" >/dev/null 2>&1 && fail "a missing SWC file was accepted"
  "$gencell" --syntax=qmx --from-swc="$dir/forks.swc" --points=10 >/dev/null 2>&1 &&
    fail "--from-swc was accepted with --points"
}

# Everything above for one SWC file; a second word "rounded" for a file whose values the columns
# cannot hold, whose totals then differ between the syntaxes.
check_file() {  # swc [rounded]
  local swc=$1 rounded=${2:-} syntax key want seen wanted gen
  base=$(basename "$swc" .swc)
  files=$((files + 1))
  swc_expect "$swc" >"$work/expected"
  : >"$work/totals"
  for syntax in qmx douglas2d douglas3d nevin; do
    name="$base.$syntax"
    gen=(--syntax="$syntax" --from-swc="$swc")
    if ! "$gencell" "${gen[@]}" >"$work/cell" 2>"$work/gencell.err"; then
      fail "$name: gencell failed: $(cat "$work/gencell.err")"
      continue
    fi
    "$gencell" "${gen[@]}" --summary >"$work/summary" 2>/dev/null
    cp "$work/cell" "$work/$base.$syntax"
    # gencell's counts against the SWC file.
    for key in swc_points swc_soma_points added_roots fork_copies neurites end_points tree_points; do
      want=$(value "$key" "$work/expected")
      if [ "$key" = tree_points ]; then
        want=$(value point_tree_points "$work/expected")
        [ "$syntax" = douglas2d ] && want=$(value segment_tree_points "$work/expected")
      fi
      [ "$(value "$key" "$work/summary")" = "$want" ] ||
        fail "$name: gencell reports $key=$(value "$key" "$work/summary"), the SWC file implies $want"
    done
    # The legacy file against the readers' rules and gencell's counts.
    "check_$syntax" "$work/cell" >"$work/seen"
    grep '^error' "$work/seen" | head -3 | while read -r e; do echo "FAIL: $name: $e"; done
    grep -q '^error' "$work/seen" && failures=$((failures + 1))
    while IFS='=' read -r key seen; do
      [ "$(value "$key" "$work/summary")" = "$seen" ] ||
        fail "$name: the file has $key=$seen, gencell reports $(value "$key" "$work/summary")"
    done < <(grep -v '^error' "$work/seen")
    [ "$(value bytes "$work/summary")" = "$(wc -c <"$work/cell" | tr -d ' ')" ] || fail "$name: byte count"
    printf '%-32s %-9s %8d tree points %8d lines %9d bytes\n' "$base" "$syntax" \
      "$(value tree_points "$work/summary")" "$(value lines "$work/summary")" "$(value bytes "$work/summary")" \
      >>"$work/sizes"
    for wanted in "${converted[@]}"; do
      [ "$wanted" = "$syntax" ] || continue
      convert "$syntax" kalven
      convert "$syntax" lorma
    done
  done
  [ -n "$rounded" ] || compare_totals
}

# ---------------------------------------------------------------------------------------------
# The SWC and ASC cells converted directly, to KALVEN and to LORMA: success, a consistent model
# with typed arrays and section lists, and for an SWC cell whose soma is one point or the
# three-point soma, the soma area of the archives' convention, 4 pi r^2 (to the six digits of
# the header), or the stand-in when r is 0. For an ASC cell the neurite length in the header is the sum of the distances
# between the points of the sections.

# The radius r of a one-point or three-point soma (the centre point, parent of the other two,
# at about +-r from it), else nothing.
sphere_radius() {
  awk '{ sub(/\r$/, "") } /^[ \t]*#/ || NF == 0 { next }
  $2 == 1 { n++; id[n] = $1; x[$1] = $3; y[$1] = $4; z[$1] = $5; r[$1] = $6; parent[$1] = $7 }
  END {
    if (n == 1) { print r[id[1]]; exit }
    if (n != 3) exit
    for (c = 1; c <= 3; c++) {
      centre = id[c]; kids = 0
      for (k = 1; k <= 3; k++) if (parent[id[k]] == centre) kids++
      if (kids == 2) { print r[centre]; exit }
    }
  }' "$1"
}

check_direct() {  # file
  local file=$1 base output args area radius
  base=$(basename "$file")
  files=$((files + 1))
  for output in kalven lorma; do
    args=()
    [ "$output" = lorma ] && args=(--syntax=lorma --accuracy=1)
    name="$base.$output"
    runs=$((runs + 1))
    if ! (cd "$work" && env SOURCE_DATE_EPOCH=0 TZ=UTC "$arborix" --quiet "${args[@]}" "$file" model \
      >/dev/null 2>stderr); then
      fail "$name: $(tail -n 1 "$work/stderr")"
      continue
    fi
    grep -i -q error "$work/stderr" && fail "$name: $(grep -i -m 1 error "$work/stderr")"
    model_checks=$((model_checks + 1))
    local exact=()
    [ "$output" = kalven ] && [ "${file%.asc}" != "$file" ] && exact=(--exact-length)
    "$check_model" "$output" "$work/model" "${exact[@]}" >"$work/consistency" 2>&1 ||
      fail "$name: $(head -n 3 "$work/consistency" | tr '\n' ' ')"
  done
  area=$(sed -n 's/^soma: diameter = .* area = \(.*\) um2$/\1/p' "$work/model")
  [ -n "${CORPUS_VERBOSE:-}" ] && echo "$base: soma area $area um2"
  [ "${file%.swc}" != "$file" ] || return 0
  radius=$(sphere_radius "$file")
  if [ -n "$radius" ] && awk -v r="$radius" 'BEGIN { exit r != 0 }'; then
    grep -q '^      2 three-D points of a stand-in soma$' "$work/model" ||
      fail "$base: a soma of radius 0 and no stand-in"
  elif [ -n "$radius" ] && ! awk -v a="$area" -v r="$radius" 'BEGIN {
    want = 4 * 3.141592653589793 * r * r; exit !(a - want <= 1e-5 * want && want - a <= 1e-5 * want) }'; then
    fail "$base: soma area $area um2, not 4 pi r^2 for r = $radius"
  fi
}

check_fixtures
if ! compgen -G "$corpus/*.swc" >/dev/null; then
  echo "corpus not found (no *.swc in $corpus; set ARBORIX_CORPUS): only the fixtures were checked"
  # CI's clone always has the corpus beside it.
  [ -n "${CI:-}" ] && fail "no corpus in CI"
else
  for swc in "$corpus"/*.swc; do check_file "$swc"; done
  [ -n "${CORPUS_VERBOSE:-}" ] && cat "$work/sizes"
  for cell in "$corpus"/*.swc "$(dirname "$corpus")"/asc/*.asc; do
    [ -f "$cell" ] && check_direct "$cell"
  done
fi
echo "$files SWC and ASC files, $runs conversions, $model_checks model files checked, $failures failures"
[ "$failures" -eq 0 ]
