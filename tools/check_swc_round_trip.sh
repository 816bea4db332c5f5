#!/usr/bin/env bash
# Converts cells of every input syntax to KALVEN directly and by way of an SWC file
# (arborix --syntax=swc, then that file to KALVEN), and checks that both model files hold the
# same program and data: sections, points, diameters, connections. Only the header comment,
# the section lists (which an SWC file always gets) and the soma's points may differ: an SWC
# file holds the soma as the sphere of its membrane area, so the soma of the model read back
# must have the same area (the lateral surfaces of the frustums between its points, from the
# numbers as printed, to a part in a thousand). Each round-tripped model also
# passes tools/check_model, and converting the SWC file to SWC again gives it back unchanged
# but for its first comment line.
#
# The cells: the real SWC and ASC cells of the shared corpus, the SWC and ASC fixtures of the
# unit tests, every input of the end-to-end cases that converts, cells that gencell writes in
# each syntax and shape, and the corpus's SWC cells written by gencell in each legacy syntax.
#
# Usage: tools/check_swc_round_trip.sh ARBORIX GENCELL CHECK_MODEL
#   ARBORIX_CORPUS_ROOT  the corpus folder holding swc/ and asc/ (default: shared/corpus
#                        beside the repository); without it the rest still runs
set -u
. "$(dirname "$0")/check_lib.sh"
programs ARBORIX GENCELL CHECK_MODEL -- "$@"
corpus=${ARBORIX_CORPUS_ROOT:-$(dirname "$repo")/shared/corpus}
cells=0

run() {  # arguments...: arborix in the scratch folder, quiet, with a fixed time stamp
  (cd "$work" && env SOURCE_DATE_EPOCH=0 TZ=UTC "$arborix" --quiet "$@" 2>>"$work/stderr")
}

# The model without its header comment and without the section lists that end it.
body() {
  awk 'NR == 1 && /^\/\*/ { header = 1 }
       header { if ($0 ~ /\*\/$/) header = 0; next }
       /^\/\*-+\*\/$/ { if ((getline next_line) > 0 && next_line ~ /section lists by neurite type/) exit
                        print; print next_line; next }
       { print }' "$1" |
    awk '/^SOMA COORDINATES AND DIAMETERS:$/ { print; soma = 1; next }
         soma == 1 && NF == 1 { left = $1; soma = 2; print "    (soma points)"; next }
         soma == 2 && left > 0 { left--; next }
         { print }'
}

# The soma's membrane area in a KALVEN model file, from its soma data block.
soma_area() {
  awk 'function abs(v) { return v < 0 ? -v : v }
       /^SOMA COORDINATES AND DIAMETERS:$/ { soma = 1; next }
       soma == 1 && NF == 1 { left = $1; soma = 2; next }
       soma == 2 && left > 0 {
         r = abs($4) / 2
         if (seen) area += 3.141592653589793 * (r + pr) * sqrt((r - pr) ^ 2 + ($1 - px) ^ 2 + ($2 - py) ^ 2 + ($3 - pz) ^ 2)
         px = $1; py = $2; pz = $3; pr = r; seen = 1; left--
       }
       END { printf "%.9g\n", area }' "$1"
}

# Both KALVEN conversions ask for enough segments that sections get several, so that their
# lengths count too. A Douglas 2D cell is the exception: its points are a drawing (a side
# branch starts a row up, at no length), and an SWC file, holding only the points, gives
# those steps their drawn length. Its round trip keeps one segment a section (the default)
# and has no zero-length segments, where the points alone decide.
division=(--segments=500)

# check NAME FILE [OPTIONS...]: FILE converted both ways, when it converts at all; the
# options are for reading FILE.
check() {
  local name=$1 file=$2
  shift 2
  : >"$work/stderr"
  rm -f "$work/direct.hoc" "$work/cell.swc" "$work/again.swc" "$work/back.hoc"
  # An input that is rejected has nothing to compare.
  run "${division[@]}" "$@" "$file" direct.hoc || return 0
  cells=$((cells + 1))
  if ! run "$@" --syntax=swc "$file" cell.swc; then
    fail "$name: no SWC file: $(tail -n 1 "$work/stderr")"
    return
  fi
  if ! run "${division[@]}" cell.swc back.hoc; then
    fail "$name: its SWC file does not convert: $(tail -n 1 "$work/stderr")"
    return
  fi
  body "$work/direct.hoc" >"$work/direct.body"
  body "$work/back.hoc" >"$work/back.body"
  if ! cmp -s "$work/direct.body" "$work/back.body"; then
    fail "$name: the model differs by way of SWC: $(diff "$work/direct.body" "$work/back.body" |
      head -n 4 | tr '\n' ' ')"
  fi
  local direct_area back_area
  direct_area=$(soma_area "$work/direct.hoc")
  back_area=$(soma_area "$work/back.hoc")
  awk -v a="$direct_area" -v b="$back_area" 'BEGIN { d = a - b; exit !(d * d <= 1e-6 * a * a && a > 0) }' ||
    fail "$name: the soma area $direct_area becomes $back_area by way of SWC"
  grep -q -F 'section lists by neurite type' "$work/back.hoc" || fail "$name: no section lists"
  "$check_model" kalven "$work/back.hoc" >"$work/faults" ||
    fail "$name: $(head -n 3 "$work/faults" | tr '\n' ' ')"
  run --syntax=swc cell.swc again.swc || { fail "$name: SWC to SWC failed"; return; }
  cmp -s <(grep -v '^#' "$work/cell.swc") <(grep -v '^#' "$work/again.swc") ||
    fail "$name: SWC to SWC changes the points"
}

# Small SWC cells for what the others lack: forks of four at a point and at a root, a lone
# point, spines (negative radii) at a root and further out, no soma, a soma of no size.
cat >"$work/forks.swc" <<'EOF'
# two-point soma, a four-way fork, a fork at a root and a lone point
1 1 0 0 0 2 -1
2 1 0 4 0 2 1
3 3 0 -2 0 0.5 1
8 3 2 -2 0 0.2 4
4 3 1 -2 0 -0.3 3
5 3 0 -4 0 0.25 3
6 3 -1 -2 0 0.25 3
7 3 0 -2 1 0.25 3
9 2 0 5 0 1 2
14 2 0 8 0 1 9
10 4 10 10 10 -1 -1
11 4 11 10 10 1 10
12 4 10 11 10 1 10
13 4 20 20 20 1 -1
EOF
cat >"$work/no_soma.swc" <<'EOF'
1 2 5 5 5 1 -1
2 2 5 9 5 0.5 1
3 3 -5 5 5 2 -1
4 3 -5 1 5 1 3
5 3 -5 1 2 1 3
EOF
cat >"$work/flat_soma.swc" <<'EOF'
1 1 0 0 0 0 -1
2 3 0 3 0 1 1
3 3 0 6 0 1 2
EOF
for cell in forks no_soma flat_soma; do check "$cell.swc" "$work/$cell.swc"; done
# gencell takes no spines.
sed 's/ -0\.3 / 0.3 /; s/ -1 -1$/ 1 -1/' "$work/forks.swc" >"$work/forks_without_spines.swc"

for file in "$repo"/tests/data/swc/*.swc "$repo"/tests/data/asc/*.asc; do
  check "$(basename "$file")" "$file"
done
corpus_required_in_ci "$corpus/swc"
for file in "$corpus"/swc/*.swc "$corpus"/asc/*.asc; do
  [ -f "$file" ] && check "corpus/$(basename "$file")" "$file"
done
for file in "$repo"/tests/e2e/cases/*/*; do
  case $(basename "$file") in args | env | setup | stdout_to | expected | stdin | *.gph* | *.hoc) continue ;; esac
  [ -f "$file" ] || continue
  division=(--segments=500)
  grep -q '^branchID br\.ord\. seglth segdiam term' "$file" && division=()
  check "e2e/${file#"$repo"/tests/e2e/cases/}" "$file"
done
division=(--segments=500)
check "e2e/average_z" "$repo/tests/e2e/cases/option_average_z/cell.qmx" --average-z

for syntax in qmx douglas2d douglas3d nevin asc; do
  division=(--segments=500)
  shapes=(random nested many duplicates)
  [ "$syntax" = douglas2d ] && division=() && shapes=(random nested many)
  for shape in "${shapes[@]}"; do
    gen=(--syntax="$syntax" --shape="$shape" --points=2000 --seed=3)
    [ "$shape" = many ] && gen+=(--neurites=50)
    "$gencell" "${gen[@]}" >"$work/generated" 2>/dev/null || { fail "gencell ${gen[*]}"; continue; }
    check "gencell-$syntax-$shape" "$work/generated"
  done
  [ "$syntax" = asc ] && continue
  for file in "$corpus"/swc/*.swc "$work/forks_without_spines.swc"; do
    [ -f "$file" ] || continue
    "$gencell" --syntax="$syntax" --from-swc="$file" >"$work/converted" 2>/dev/null ||
      { fail "gencell --from-swc=$file"; continue; }
    check "$(basename "$file") as $syntax" "$work/converted"
  done
done

# check_model must notice broken section lists.
if run --segments=500 "$work/forks.swc" typed.hoc; then
  "$check_model" kalven "$work/typed.hoc" >/dev/null || fail "check_model rejects a sound typed model"
  # A list that holds a section of the wrong region is tools/check_regions.sh's to find.
  for mutation in '/^for i = 0,[0-9]* axon/ { next } 1' \
    '/^soma somatic/ { next } 1' 's/^\(for i = 0,\)\([0-9]*\) dendrite_1/\1\21 dendrite_1/'; do
    case $mutation in
      s/*) sed "$mutation" "$work/typed.hoc" >"$work/mutant" ;;
      *) awk "$mutation" "$work/typed.hoc" >"$work/mutant" ;;
    esac
    cmp -s "$work/typed.hoc" "$work/mutant" && fail "the mutation $mutation changed nothing"
    "$check_model" kalven "$work/mutant" >/dev/null && fail "check_model misses: $mutation"
  done
else
  fail "forks.swc does not convert"
fi

echo "$cells cells converted both ways, $failures failures"
[ "$failures" -eq 0 ] && [ "$cells" -gt 0 ]
