#!/usr/bin/env bash
# Converts generated cells (shape random) of 10,000, 100,000 and 1,000,000 tree points in each
# input syntax to KALVEN (the default run) and to LORMA with accuracy 2, and prints for each the
# median wall time of several runs, the tree points converted per second and the peak resident
# memory, then how the time grows from the second-largest size to the largest. Each conversion
# runs alone on one core; the output begins with the processor's name.
# A conversion that fails is shown as "n/a" with the first line arborix printed.
#
# Usage: bench/run.sh
#   BENCH_SIZES="10000 100000 1000000"  cell sizes in tree points, smallest first
#   BENCH_RUNS=5                         runs per conversion (the median counts)
#   BENCH_SEED=1                         generator seed
#   BENCH_SYNTAXES="qmx douglas2d douglas3d nevin asc swc"  the input syntaxes
set -u
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-bench
read -r -a sizes <<<"${BENCH_SIZES:-10000 100000 1000000}"
runs=${BENCH_RUNS:-5}
seed=${BENCH_SEED:-1}
read -r -a syntaxes <<<"${BENCH_SYNTAXES:-qmx douglas2d douglas3d nevin asc swc}"

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
cmake -S "$root" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DARBORIX_TESTS=OFF \
  >/dev/null || exit 1
cmake --build "$build" --target arborix gencell >/dev/null || exit 1
"${CXX:-c++}" -std=c++20 -O2 -Wall -Wextra -Wpedantic -o "$build/measure" "$root/tools/measure.cc" ||
  exit 1

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

cpu=$(sed -n 's/^model name[[:space:]]*: *//p' /proc/cpuinfo 2>/dev/null | head -n 1)
echo "CPU: ${cpu:-unknown}; one core (one conversion at a time, each on one thread); the median of $runs runs"
echo

declare -A median_time
row() { printf '%-10s %-7s %10s %10s %12s %9s %9s  %s\n' "$@"; }
row syntax output points "median s" "points/s" "peak MiB" "input MiB" ""

# The middle value of the numbers given (the mean of the two middle ones for an even count).
median() {
  printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2);
    printf "%.6f", NR % 2 ? v[m] : (v[m] + v[m + 1]) / 2 }'
}

# Sets `seconds` (the median of the runs) and `rss_kb` (the highest peak), or `reason` on
# failure.
convert() {  # input output_syntax
  local args=()
  [ "$2" = lorma ] && args=(--syntax=lorma --accuracy=2)
  seconds="" rss_kb=0 reason=""
  local run report times=()
  for ((run = 1; run <= runs; run++)); do
    rm -f "$tmp/out"
    if ! "$build/measure" "$tmp/report" "$build/arborix" "${args[@]}" "$1" "$tmp/out" \
      >/dev/null 2>"$tmp/stderr"; then
      reason=$(tr '\r' '\n' <"$tmp/stderr" | grep -v -e '^read [0-9]* lines$' -e '^Wrote [0-9]* points$' |
        grep . | tail -n 1)
      reason=${reason//"$1"/${1##*/}}
      reason=${reason:0:70}
      [ -n "$reason" ] || reason="exit status $(sed -n 's/.*status=//p' "$tmp/report" 2>/dev/null)"
      return 1
    fi
    report=$(cat "$tmp/report")
    local s=${report#seconds=}
    s=${s%% *}
    local kb=${report#*max_rss_kb=}
    kb=${kb%% *}
    times+=("$s")
    [ "$kb" -gt "$rss_kb" ] && rss_kb=$kb
  done
  seconds=$(median "${times[@]}")
  rm -f "$tmp/out"
  return 0
}

for syntax in "${syntaxes[@]}"; do
  for size in "${sizes[@]}"; do
    input=$tmp/cell.$syntax
    if ! "$build/gencell" --syntax="$syntax" --shape=random --points="$size" --seed="$seed" \
      >"$input" 2>"$tmp/gencell.err"; then
      echo "gencell failed: $(cat "$tmp/gencell.err")" >&2
      exit 1
    fi
    points=$(sed -n 's/^gencell: wrote \([0-9]*\) tree points.*/\1/p' "$tmp/gencell.err")
    input_mb=$(awk -v b="$(wc -c <"$input")" 'BEGIN { printf "%.1f", b / 1048576 }')
    for output in kalven lorma; do
      if convert "$input" "$output"; then
        median_time[$syntax.$output.$size]=$seconds
        read -r shown rate rss_mb < <(awk -v s="$seconds" -v p="$points" -v kb="$rss_kb" \
          'BEGIN { printf "%.3f %.0f %.1f\n", s, p / (s > 0 ? s : 1e-9), kb / 1024 }')
        row "$syntax" "$output" "$points" "$shown" "$rate" "$rss_mb" "$input_mb" ""
      else
        row "$syntax" "$output" "$points" n/a n/a n/a "$input_mb" "($reason)"
      fi
    done
  done
  rm -f "$input"
done

if [ "${#sizes[@]}" -ge 2 ]; then
  large=${sizes[-1]} small=${sizes[-2]}
  echo
  printf "%-10s %-7s %s\n" syntax output "time ratio $large/$small"
  for syntax in "${syntaxes[@]}"; do
    for output in kalven lorma; do
      a=${median_time[$syntax.$output.$large]:-} b=${median_time[$syntax.$output.$small]:-}
      if [ -n "$a" ] && [ -n "$b" ]; then
        ratio=$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.1f", a / (b > 0 ? b : 1e-9) }')
      else
        ratio=n/a
      fi
      printf "%-10s %-7s %s\n" "$syntax" "$output" "$ratio"
    done
  done
fi
