#!/usr/bin/env bash
# Converts the corpus cells and the bundled examples with --report, reads each report back
# with jq and checks it against the model file written beside it, computed here on its own:
# the soma's area from the model's soma data block (the lateral surfaces of the frustums
# between its points, as KALVEN measures them), the sections and their length and area from
# the neurite data blocks, and the totals against the sums of the regions. A report of a run
# that fails says so and lists no output.
#
# Usage: tools/check_report.sh ARBORIX
#   ARBORIX_CORPUS_ROOT  the corpus folder holding swc/ and asc/ (default: shared/corpus
#                        beside the repository); without it the examples still run
set -u
. "$(dirname "$0")/check_lib.sh"
programs ARBORIX -- "$@"
command -v jq >/dev/null 2>&1 || { echo "jq is missing"; exit 77; }
corpus=${ARBORIX_CORPUS_ROOT:-$(dirname "$repo")/shared/corpus}
cells=0

# The model's own numbers: the soma area, then the neurites' sections, 3-D points, length
# and area, from the data blocks (the soma block first, then one block per section: its nseg
# and point count, then its points).
model_numbers() {
  awk 'function abs(v) { return v < 0 ? -v : v }
       function piece(x, y, z, d) {
         r = abs(d) / 2
         if (have) {
           l = sqrt((x - px) ^ 2 + (y - py) ^ 2 + (z - pz) ^ 2)
           a = 3.141592653589793 * (r + pr) * sqrt((r - pr) ^ 2 + l ^ 2)
           if (block == "soma") soma += a; else { area += a; len += l }
         }
         px = x; py = y; pz = z; pr = r; have = 1
       }
       /^SOMA COORDINATES AND DIAMETERS:$/ { block = "soma"; left = -1; next }
       /^NEURITE COORDINATES AND DIAMETERS:$/ { block = "neurites"; left = -1; next }
       /^(\/\* )?[A-Z ]+:( \*\/)?$/ { block = ""; next }
       block == "soma" && left < 0 && NF == 1 { left = $1; have = 0; next }
       block == "neurites" && left <= 0 && NF == 2 { left = $2; have = 0; sections++; points += $2; next }
       block != "" && left > 0 && NF == 4 { piece($1, $2, $3, $4); left--; next }
       END { printf "%.9g %d %d %.9g %.9g\n", soma, sections, points, len, area }' "$1"
}

# near A B: A and B agree to the model's printed precision (a part in ten thousand).
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(d * d <= 1e-8 * (a * a + b * b) + 1e-12) }'; }

check() {  # name file
  local name=$1 file=$2
  rm -f "$work/model.hoc" "$work/report.json"
  (cd "$work" && env SOURCE_DATE_EPOCH=0 TZ=UTC "$arborix" --quiet --report=report.json \
    "$file" model.hoc 2>/dev/null)
  local status=$?
  jq -e . "$work/report.json" >/dev/null 2>&1 || { fail "$name: the report is no JSON"; return; }
  [ "$(jq .status "$work/report.json")" = "$status" ] || fail "$name: status differs from $status"
  [ "$status" = 0 ] || return 0
  cells=$((cells + 1))
  [ "$(jq -r '.outputs | join(" ")' "$work/report.json")" = model.hoc ] ||
    fail "$name: outputs $(jq -c .outputs "$work/report.json")"
  local soma sections points length area
  read -r soma sections points length area < <(model_numbers "$work/model.hoc")
  near "$(jq .soma.area_um2 "$work/report.json")" "$soma" || fail "$name: soma area, model $soma"
  local total
  for total in sections points length_um area_um2; do
    local sum
    sum=$(jq "[.regions[].$total] | add" "$work/report.json")
    case $total in
      sections) [ "$sum" = "$sections" ] || fail "$name: $sum sections, the model has $sections" ;;
      points) [ "$sum" = "$points" ] || fail "$name: $sum points, the model has $points" ;;
      length_um) near "$sum" "$length" || fail "$name: length $sum, the model $length" ;;
      area_um2) near "$sum" "$area" || fail "$name: area $sum, the model $area" ;;
    esac
    [ "$total" = points ] && continue
    near "$sum" "$(jq ".totals.$total" "$work/report.json")" || fail "$name: totals.$total"
  done
}

for file in "$repo"/examples/*; do check "examples/$(basename "$file")" "$file"; done
for file in "$corpus"/swc/*.swc "$corpus"/asc/*.asc; do
  [ -f "$file" ] && check "corpus/$(basename "$file")" "$file"
done

printf '1 1 0 0 0 1 -1\n2 3 0 4 0 1 1\n3 3 0 9 0 nan 2\n' >"$work/bad.swc"
(cd "$work" && "$arborix" --quiet --report=failed.json bad.swc bad.hoc 2>/dev/null)
jq -e '.status == 1 and .outputs == [] and .soma == null and (.error | test("line 3"))' \
  "$work/failed.json" >/dev/null || fail "the report of a failed run: $(cat "$work/failed.json")"

echo "$cells reports checked against their models, $failures failures"
[ "$failures" -eq 0 ] && [ "$cells" -gt 0 ]
