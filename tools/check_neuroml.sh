#!/usr/bin/env bash
# Converts cells of every input syntax to NeuroML and to KALVEN with the same options,
# validates each document against the NeuroML 2 schema with xmllint, and holds it against the
# KALVEN model as the simulator loads it (tools/check_model neuroml: segments, cables, points,
# attachments, nseg, and the regions and lengths of the groups). The cells: the real SWC and
# ASC cells of the shared corpus, the SWC and ASC fixtures of the unit tests, every input of
# the end-to-end cases that converts, cells that gencell writes in each syntax and shape, and a
# cell whose description holds what character data must not (markup, control bytes, Latin-1
# and broken UTF-8). Mutated documents show that the checks notice what they are for.
#
# Usage: tools/check_neuroml.sh ARBORIX GENCELL CHECK_MODEL
#   ARBORIX_CORPUS_ROOT  the corpus folder holding swc/ and asc/ (default: shared/corpus
#                        beside the repository); without it the rest still runs
set -u
. "$(dirname "$0")/check_lib.sh"
programs ARBORIX GENCELL CHECK_MODEL -- "$@"
corpus=${ARBORIX_CORPUS_ROOT:-$(dirname "$repo")/shared/corpus}
schema=$repo/tests/data/neuroml/NeuroML_v2.3.1.xsd
command -v xmllint >/dev/null || { echo "FAIL: no xmllint (Debian libxml2-utils)"; exit 1; }
documents=()

# convert NAME FILE [OPTIONS...]: FILE as NeuroML into the scratch folder, when it converts.
convert() {
  local name=$1 file=$2 out
  shift 2
  out="$work/doc${#documents[@]}.nml"
  # An input that is rejected gives no document; the other tests see to its message.
  env SOURCE_DATE_EPOCH=0 TZ=UTC "$arborix" --quiet --syntax=neuroml "$@" "$file" "$out" \
    2>/dev/null || return 0
  documents+=("$out")
  echo "$out $name" >>"$work/names"
  if ! env SOURCE_DATE_EPOCH=0 TZ=UTC "$arborix" --quiet "$@" "$file" "$out.hoc" 2>/dev/null; then
    fail "$name: converts to NeuroML but not to KALVEN"
  elif ! "$check_model" neuroml "$out" "$out.hoc" >"$work/faults"; then
    fail "$name: $(head -n 3 "$work/faults" | tr '\n' ' ')"
  fi
}

{
  echo '# a < b & c > d ]]> */ -- "quoted" '"'single'"
  printf '# bell \a, escape \033, DEL \177, Latin-1 5 \265m, cut \342\202\n'
  printf '# UTF-8 5 \302\265m, caf\303\251, \342\202\254, surrogate \355\240\200, U+FFFE \357\277\276\n'
  printf '1 1 0 0 0 2 -1\n2 1 0 4 0 2 1\n3 2 0 -2 0 0 1\n4 2 0 -9 0 0.5 3\n5 4 0 6 0 1 2\n6 4 0 9 0 -0.2 5\n'
} >"$work/hostile.swc"
convert hostile.swc "$work/hostile.swc" --label='<&>'
# The cell of the end-to-end case, which the mutations below know.
convert neuroml_convert "$repo/tests/e2e/cases/neuroml_convert/cell.swc"

# CI's clone always has the corpus beside it.
if [ -n "${CI:-}" ] && ! compgen -G "$corpus/swc/*.swc" >/dev/null; then
  fail "no corpus in $corpus (CI)"
fi
for file in "$corpus"/swc/*.swc "$corpus"/asc/*.asc; do
  [ -f "$file" ] || continue
  convert "corpus/$(basename "$file")" "$file"
  convert "corpus/$(basename "$file") --segments=500" "$file" --segments=500
  convert "corpus/$(basename "$file") --d-lambda=0.02" "$file" --d-lambda=0.02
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

# check_model must notice a document that leaves the model: a section hung elsewhere along its
# parent, a lost member, a moved point, a cable in the wrong region, a wrong nseg.
model=${documents[1]}
for mutation in '0,/fractionAlong="1"/s//fractionAlong="0.5"/' '0,/<member segment="3"\/>/s///' \
  's/<distal x="0" y="-10"/<distal x="0" y="-11"/' 's/<include segmentGroup="axon_1_0"\/>/<include segmentGroup="apical_3_0"\/>/' \
  's/^axon_1_0 1$/axon_1_0 2/'; do
  sed "$mutation" "$model" >"$work/mutant.nml"
  cmp -s "$model" "$work/mutant.nml" && fail "the mutation $mutation changed nothing"
  "$check_model" neuroml "$work/mutant.nml" "$model.hoc" >/dev/null && fail "check_model misses: $mutation"
done

echo "${#documents[@]} documents validated, $failures failures"
[ "$failures" -eq 0 ]
