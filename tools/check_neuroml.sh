#!/usr/bin/env bash
# Converts cells of every input syntax to NeuroML and validates each document against the
# NeuroML 2 schema with xmllint: the real SWC and ASC cells of the shared corpus, the SWC and
# ASC fixtures of the unit tests, every input of the end-to-end cases that converts, cells that
# gencell writes in each syntax and shape, and a cell whose description holds what character
# data must not (markup, control bytes, Latin-1 and broken UTF-8). Segments, cables and
# lengths against the KALVEN division are the unit tests' (tests/output/neuroml_model_test.cc).
#
# Usage: tools/check_neuroml.sh ARBORIX GENCELL
#   ARBORIX_CORPUS_ROOT  the corpus folder holding swc/ and asc/ (default: shared/corpus
#                        beside the repository); without it the rest still runs
set -u
[ $# -eq 2 ] || { echo "usage: $0 ARBORIX GENCELL" >&2; exit 2; }
arborix=$(realpath "$1")
gencell=$(realpath "$2")
repo=$(cd "$(dirname "$0")/.." && pwd)
corpus=${ARBORIX_CORPUS_ROOT:-$(dirname "$repo")/shared/corpus}
schema=$repo/tests/data/neuroml/NeuroML_v2.3.1.xsd
command -v xmllint >/dev/null || { echo "FAIL: no xmllint (Debian libxml2-utils)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0 documents=()

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# convert NAME FILE [OPTIONS...]: FILE as NeuroML into the scratch folder, when it converts.
convert() {
  local name=$1 file=$2 out
  shift 2
  out="$work/doc${#documents[@]}.nml"
  # An input that is rejected gives no document; the other tests see to its message.
  if env SOURCE_DATE_EPOCH=0 TZ=UTC "$arborix" --quiet --syntax=neuroml "$@" "$file" "$out" \
    2>/dev/null; then
    documents+=("$out")
    echo "$out $name" >>"$work/names"
  fi
}

{
  echo '# a < b & c > d ]]> */ -- "quoted" '"'single'"
  printf '# bell \a, escape \033, DEL \177, Latin-1 5 \265m, cut \342\202\n'
  printf '# UTF-8 5 \302\265m, caf\303\251, \342\202\254, surrogate \355\240\200, U+FFFE \357\277\276\n'
  printf '1 1 0 0 0 2 -1\n2 1 0 4 0 2 1\n3 2 0 -2 0 0 1\n4 2 0 -9 0 0.5 3\n5 4 0 6 0 1 2\n6 4 0 9 0 -0.2 5\n'
} >"$work/hostile.swc"
convert hostile.swc "$work/hostile.swc" --label='<&>'

# CI's clone always has the corpus beside it.
if [ -n "${CI:-}" ] && ! compgen -G "$corpus/swc/*.swc" >/dev/null; then
  fail "no corpus in $corpus (CI)"
fi
for file in "$corpus"/swc/*.swc "$corpus"/asc/*.asc; do
  [ -f "$file" ] || continue
  convert "corpus/$(basename "$file")" "$file"
  convert "corpus/$(basename "$file") --segments=500" "$file" --segments=500
done
for file in "$repo"/tests/data/swc/*.swc "$repo"/tests/data/asc/*.asc; do
  convert "$(basename "$file")" "$file"
done
for file in "$repo"/tests/e2e/cases/*/*; do
  case $(basename "$file") in args | env | setup | stdout_to | expected | stdin | *.gph* | *.hoc) continue ;; esac
  [ -f "$file" ] && convert "e2e/${file#"$repo"/tests/e2e/cases/}" "$file"
done
for syntax in qmx douglas2d douglas3d nevin asc swc; do
  for shape in random nested many duplicates; do
    gen=(--syntax="$syntax" --shape="$shape" --points=2000 --seed=5)
    [ "$shape" = many ] && gen+=(--neurites=50)
    "$gencell" "${gen[@]}" >"$work/gen-$syntax-$shape" 2>/dev/null || continue
    convert "gencell ${gen[*]}" "$work/gen-$syntax-$shape" --segments=300
  done
done

[ ${#documents[@]} -gt 0 ] || fail "no document written"
if ! xmllint --noout --schema "$schema" "${documents[@]}" >"$work/lint" 2>&1; then
  while read -r out name; do
    grep -q -F "$out validates" "$work/lint" || fail "$name: $(grep -F "$out" "$work/lint" | head -n 2 | tr '\n' ' ')"
  done <"$work/names"
fi
grep -q -F "$work/doc0.nml validates" "$work/lint" || fail "the hostile description does not validate"

# The schema itself must refuse what it is there for: a diameter of 0, a segment with no distal.
sed '0,/diameter="[0-9.e-]*"/s//diameter="0"/' "${documents[0]}" >"$work/zero.nml"
sed '0,/<distal [^>]*>/s///' "${documents[0]}" >"$work/no_distal.nml"
for mutant in zero no_distal; do
  xmllint --noout --schema "$schema" "$work/$mutant.nml" >/dev/null 2>&1 &&
    fail "the schema accepts the $mutant mutant"
done

echo "${#documents[@]} documents validated, $failures failures"
[ "$failures" -eq 0 ]
