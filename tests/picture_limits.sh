#!/usr/bin/env bash
# Pictures whose memory and size follow the cell's points, not its segments, and that every
# common reader opens as they are.
#  - A small cell divided into 100,000,000 segments, drawn with every picture option, fits in
#    a small address space and gives pictures of a few kilobytes.
#  - The pictures of a large, deeply nested generated cell open in xmllint and rsvg-convert
#    without their switches for huge input.
#
# Usage: tests/picture_limits.sh ARBORIX GENCELL CELL
#   PICTURE_POINTS=1000000   tree points of the nested cell
set -u
. "$(dirname "$0")/../tools/check_lib.sh"
programs ARBORIX GENCELL CELL -- "$@"
run_in_work
shopt -s nullglob

for syntax in "--syntax=lorma --accuracy=0" "--syntax=multi --accuracy=2" "--syntax=kalven"; do
  mkdir run && cd run || exit 1
  # shellcheck disable=SC2086
  if ! (ulimit -v 1000000 && exec "$arborix" --quiet $syntax --segments=100000000 --fig \
    --picture-sections --picture=cell.svg "$cell" model) >/dev/null 2>stderr; then
    fail "$syntax: a run with 100000000 segments did not fit in 1 GB: $(head -c 300 stderr)"
  fi
  for svg in *.svg; do
    size=$(stat -c %s "$svg")
    [ "$size" -lt 1000000 ] || fail "$syntax: $svg takes $size bytes"
  done
  cd .. && rm -rf run
done

if command -v xmllint >/dev/null && command -v rsvg-convert >/dev/null; then
  "$gencell" --syntax=swc --shape=nested --points="${PICTURE_POINTS:-1000000}" --seed=5 \
    >nested.swc 2>/dev/null || exit 1
  "$arborix" --quiet --fig --picture=nested.svg nested.swc nested.hoc 2>stderr ||
    fail "the nested cell did not convert: $(head -c 300 stderr)"
  for svg in nested.svg in1.svg; do
    [ -f "$svg" ] || { fail "$svg was not drawn"; continue; }
    xmllint --noout "$svg" 2>xmllint.err || fail "xmllint refuses $svg: $(head -c 300 xmllint.err)"
    rsvg-convert "$svg" -o "$svg.png" 2>rsvg.err || fail "rsvg-convert refuses $svg: $(head -c 300 rsvg.err)"
  done
fi

[ $failures -eq 0 ] && echo "pictures follow the points and open as they are"
exit $((failures > 0))
