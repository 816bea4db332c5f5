#!/usr/bin/env bash
# With --d-lambda, every nseg of a KALVEN model, the soma's included, is the one that the
# d_lambda rule gives for the section's 3-D points as the file writes them: tools/check_model
# recomputes it from the file for several fractions, frequencies, axial resistivities and
# capacitances, on the corpus (SWC and ASC), the SWC fixtures and the bundled examples, in the
# plain form and as a class (--template). The capacitance given is set in the model, and a
# model with one nseg changed fails the check.
#
# Usage: tools/check_d_lambda.sh ARBORIX CHECK_MODEL
#   ARBORIX_CORPUS  the folder of *.swc files (default: shared/corpus/swc beside the repository)
set -u
. "$(dirname "$0")/check_lib.sh"
programs ARBORIX CHECK_MODEL -- "$@"
corpus=${ARBORIX_CORPUS:-$(dirname "$repo")/shared/corpus/swc}
runs=0

# F f Ra cm
rules=("0.1 100 75 1" "0.05 1000 150 0.75" "0.3 50 35.4 2" "0.01 500 100 0.9")

for file in "$repo"/tests/data/swc/[!e]*.swc "$repo"/examples/* "$corpus"/*.swc "$corpus"/../asc/*.asc; do
  [ -f "$file" ] || continue
  name=$(basename "$file")
  for rule in "${rules[@]}"; do
    read -r fraction frequency ra cm <<<"$rule"
    args=(--d-lambda="$fraction" --frequency="$frequency" --ra="$ra" --cm="$cm")
    for form in plain --template=Cell; do
      form_args=()
      [ "$form" = plain ] || form_args=("$form")
      # A fixture may be a cell that arborix refuses (one without neurites).
      "$arborix" --quiet "${form_args[@]}" "${args[@]}" "$file" "$work/model.hoc" 2>/dev/null ||
        continue
      runs=$((runs + 1))
      "$check_model" kalven "$work/model.hoc" "${args[@]}" >"$work/faults" ||
        fail "$name $form ${args[*]}: $(head -3 "$work/faults" | tr '\n' ' ')"
      grep -q "^ *soma cm = $cm\$" "$work/model.hoc" || fail "$name $form ${args[*]}: no cm = $cm"
    done
  done
done

# One nseg off by two (the rule gives odd counts) is found, the soma's as well, also with the
# header's total made to agree.
cell="$repo/tests/data/swc/typed_points.swc"
if "$arborix" --quiet --d-lambda=0.001 "$cell" "$work/typed.hoc" 2>/dev/null; then
  "$check_model" kalven "$work/typed.hoc" --d-lambda=0.001 >/dev/null ||
    fail "check_model rejects a sound model"
  for mutation in '/^NEURITE COORD/ { n = NR } n && NR == n + 2 { $1 = $1 + 2 } 1' \
    '/^        nseg = / && !done { sub(/[0-9]+$/, $3 + 2); done = 1 } 1'; do
    awk "$mutation" "$work/typed.hoc" |
      awk '/ tree points translated to / && !done { $6 = $6 + 2; done = 1 } 1' >"$work/mutant.hoc"
    cmp -s "$work/typed.hoc" "$work/mutant.hoc" && fail "the mutation $mutation changed nothing"
    "$check_model" kalven "$work/mutant.hoc" --d-lambda=0.001 >/dev/null &&
      fail "check_model misses: $mutation"
  done
else
  fail "typed_points.swc does not convert"
fi

echo "$runs conversions by the d_lambda rule checked, $failures failures"
[ "$failures" -eq 0 ] && [ "$runs" -gt 0 ]
