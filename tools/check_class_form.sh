#!/usr/bin/env bash
# Converts every cell of the shared corpus, and generated cells of every input syntax (one of
# 10,000 primary neurites among them), in both KALVEN forms: the plain model and the class
# (--template). check_model must read both as the simulator would; the class file must hold the
# plain file's data blocks unchanged; the report, the picture and the dendrograms of the two
# runs must be the same bytes.
#
# Usage: tools/check_class_form.sh ARBORIX GENCELL CHECK_MODEL
#   ARBORIX_CORPUS  the corpus folder with swc/ and asc/ (default: shared/corpus beside the
#                   repository); without it only the generated cells run
set -u
. "$(dirname "$0")/check_lib.sh"
programs ARBORIX GENCELL CHECK_MODEL -- "$@"
corpus=${ARBORIX_CORPUS:-$(dirname "$repo")/shared/corpus}
cells=0

# The data blocks: from the soma heading to the end of the connections.
data_blocks() {
  awk '/^SOMA COORDINATES AND DIAMETERS:$/ { on = 1 } on && /^\/\*-+\*\/$/ { exit } on' "$1"
}

convert() {  # folder file [options...]
  local folder=$1 file=$2
  shift 2
  mkdir -p "$work/$folder"
  (cd "$work/$folder" && env SOURCE_DATE_EPOCH=0 TZ=UTC "$arborix" --quiet --verify --fig \
    --picture=cell.svg "$@" "$file" model.hoc >/dev/null 2>stderr)
}

check() {  # name file
  local name=$1 file=$2 f
  rm -rf "$work/plain" "$work/class"
  convert plain "$file" || return 0
  cells=$((cells + 1))
  if ! convert class "$file" --template=Cell_1; then
    fail "$name: the class form fails: $(tail -n 1 "$work/class/stderr")"
    return
  fi
  for f in plain class; do
    "$check_model" kalven "$work/$f/model.hoc" >"$work/faults" ||
      fail "$name, $f form: $(head -n 3 "$work/faults" | tr '\n' ' ')"
  done
  cmp -s <(data_blocks "$work/plain/model.hoc") <(data_blocks "$work/class/model.hoc") ||
    fail "$name: the class file's data blocks differ from the plain file's"
  for f in $(cd "$work/plain" && ls); do
    case $f in model.hoc | stderr) continue ;; esac
    cmp -s "$work/plain/$f" "$work/class/$f" || fail "$name: $f differs between the forms"
  done
}

for file in "$corpus"/swc/*.swc "$corpus"/asc/*.asc; do
  [ -f "$file" ] && check "$(basename "$file")" "$file"
done
for syntax in qmx douglas2d douglas3d nevin asc swc; do
  for shape in random nested duplicates; do
    "$gencell" --syntax="$syntax" --shape="$shape" --points=3000 --seed=7 >"$work/$syntax-$shape" 2>/dev/null
    check "$syntax-$shape" "$work/$syntax-$shape"
  done
done
# Parts of the code and more than one create statement.
"$gencell" --syntax=swc --shape=many --neurites=10000 --points=30000 --seed=7 >"$work/many" 2>/dev/null
check "swc-many-10000" "$work/many"
grep -c '^create ' "$work/class/model.hoc" | grep -q -x 11 || fail "10,000 neurites: not 11 create statements"
grep -c '^proc geometry_[0-9]*() ' "$work/class/model.hoc" | grep -q -x 100 ||
  fail "10,000 neurites: not 100 parts"

echo "$cells cells in both forms, $failures failures"
[ "$failures" -eq 0 ] && [ "$cells" -gt 0 ]
