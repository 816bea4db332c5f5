#!/usr/bin/env bash
# Converts a generated archive of cells with every core, the way a laboratory converts a
# folder of reconstructions (find | xargs -P), and reports cells and tree points per second.
#
# Usage: bench/archive.sh
#   ARCHIVE_CELLS=2000     cells in the archive
#   ARCHIVE_POINTS=10000   tree points per cell
#   ARCHIVE_SYNTAX=qmx     input syntax of the generated cells
#   ARCHIVE_JOBS=$(nproc)  conversions at once
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
cells=${ARCHIVE_CELLS:-2000}
points=${ARCHIVE_POINTS:-10000}
syntax=${ARCHIVE_SYNTAX:-qmx}
jobs=${ARCHIVE_JOBS:-$(nproc)}

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DARBORIX_TESTS=OFF \
  >/dev/null || exit 1
cmake --build "$build" --target arborix gencell >/dev/null || exit 1

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/cells"
echo "generating $cells cells of $points points ($syntax)" >&2
# A few distinct shapes, copied: generating is not what is measured.
for seed in 1 2 3 4 5 6 7 8; do
  "$build/gencell" --syntax="$syntax" --shape=random --points="$points" --seed="$seed" \
    >"$tmp/seed$seed" 2>/dev/null || exit 1
done
for ((i = 0; i < cells; i++)); do cp "$tmp/seed$((i % 8 + 1))" "$tmp/cells/cell$i.$syntax"; done
input_mb=$(du -sm "$tmp/cells" | cut -f1)

start=$(date +%s.%N)
find "$tmp/cells" -name "*.$syntax" -print0 |
  xargs -0 -P "$jobs" -I{} "$build/arborix" --quiet {} {}.hoc
status=$?
end=$(date +%s.%N)
written=$(find "$tmp/cells" -name '*.hoc' | wc -l)
awk -v s="$start" -v e="$end" -v c="$cells" -v p="$points" -v j="$jobs" -v w="$written" \
  -v mb="$input_mb" 'BEGIN {
    t = e - s
    printf "%d cells (%d MB) with %d jobs in %.2f s: %.0f cells/s, %.0f points/s; %d models written\n",
      c, mb, j, t, c / t, c * p / t, w
  }'
exit $status
