#!/usr/bin/env bash
# The section lists of every SWC cell's KALVEN model hold the lengths that the SWC file's own
# point types give: for the corpus and the small SWC fixtures, the length of each list as
# tools/check_model reads it from the model equals the sum per type that
# tools/swc_region_lengths.awk makes from the SWC file alone; so it does after a round trip
# through --syntax=swc, which keeps each point's type, and in the class form (--template). A
# model whose lists were changed fails.
#
# Usage: tools/check_regions.sh ARBORIX CHECK_MODEL
#   ARBORIX_CORPUS  the folder of *.swc files (default: shared/corpus/swc beside the repository)
set -u
. "$(dirname "$0")/check_lib.sh"
programs ARBORIX CHECK_MODEL -- "$@"
corpus=${ARBORIX_CORPUS:-$(dirname "$repo")/shared/corpus/swc}
cells=0

# Whether two "LIST LENGTH" listings agree, each length within a part in 10^4 (the model keeps
# five digits of every coordinate) and 10^-6 um.
same_lengths() {
  paste "$1" "$2" | awk '
    $1 != $3 { bad = 1 }
    { d = $2 - $4; if (d < 0) d = -d; if (d > 1e-4 * ($2 < 0 ? -$2 : $2) + 1e-6) bad = 1 }
    END { exit bad || NR != 3 }'
}

# check NAME SWC MODEL
check() {
  awk -f "$repo/tools/swc_region_lengths.awk" "$2" >"$work/want"
  if ! "$check_model" kalven "$3" --region-lengths >"$work/got"; then
    fail "$1: $(head -3 "$work/got" | tr '\n' ' ')"
  elif ! same_lengths "$work/want" "$work/got"; then
    fail "$1: the lists hold $(tr '\n' ' ' <"$work/got"), the file's types $(tr '\n' ' ' <"$work/want")"
  fi
}

for file in "$repo"/tests/data/swc/[!e]*.swc "$corpus"/*.swc; do
  [ -f "$file" ] || continue
  name=$(basename "$file")
  if ! "$arborix" --quiet "$file" "$work/model.hoc" 2>/dev/null; then
    # A fixture may be a cell that arborix refuses (one without neurites).
    [ "$(dirname "$file")" = "$corpus" ] && fail "$name does not convert"
    continue
  fi
  check "$name" "$file" "$work/model.hoc"
  if "$arborix" --quiet --template=Cell "$file" "$work/class.hoc" 2>/dev/null; then
    check "$name as a class" "$file" "$work/class.hoc"
  else
    fail "$name does not convert as a class"
  fi
  if "$arborix" --quiet --syntax=swc "$file" "$work/again.swc" 2>/dev/null &&
    "$arborix" --quiet "$work/again.swc" "$work/again.hoc" 2>/dev/null; then
    check "$name by way of SWC" "$work/again.swc" "$work/again.hoc"
  else
    fail "$name does not convert by way of SWC"
  fi
  cells=$((cells + 1))
done

# A section moved to another list changes the lengths.
"$arborix" --quiet "$repo/tests/data/swc/typed_points.swc" "$work/typed.hoc" 2>/dev/null
for mutation in 's/\[i\] axonal\.append/[i] basal.append/' 's/^for i = 1,1 apical_2\[i\] basal/for i = 1,1 apical_2[i] apical/'; do
  sed "$mutation" "$work/typed.hoc" >"$work/mutant.hoc"
  cmp -s "$work/typed.hoc" "$work/mutant.hoc" && fail "the mutation $mutation changed nothing"
  awk -f "$repo/tools/swc_region_lengths.awk" "$repo/tests/data/swc/typed_points.swc" >"$work/want"
  "$check_model" kalven "$work/mutant.hoc" --region-lengths >"$work/got"
  same_lengths "$work/want" "$work/got" && fail "the region check misses: $mutation"
done

echo "$cells SWC cells, their region lengths checked directly, as a class and by way of SWC, $failures failures"
[ "$failures" -eq 0 ] && [ "$cells" -gt 0 ]
