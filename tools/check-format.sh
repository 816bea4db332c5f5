#!/usr/bin/env bash
# Fails when a C++ source of the repository differs from what clang-format makes of it under
# the repository's .clang-format, and names each such file.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null 2>&1 || { echo "clang-format is missing" >&2; exit 1; }
files=$(git ls-files '*.cc' '*.h')
[ -n "$files" ] || { echo "no C++ sources found" >&2; exit 1; }
# Each place that differs is reported as "FILE:LINE:COLUMN: error: ...".
report=$(printf '%s\n' "$files" |
  xargs -d '\n' -P "$(nproc 2>/dev/null || echo 2)" -n 16 clang-format --dry-run --Werror 2>&1 ||
  true)
unformatted=$(printf '%s\n' "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' |
  sort -u)
if [ -n "$unformatted" ]; then
  echo "not formatted as clang-format writes them (run clang-format -i on them):" >&2
  printf '%s\n' "$unformatted" | sed 's/^/  /' >&2
  exit 1
fi
if [ -n "$report" ]; then
  printf '%s\n' "$report" >&2
  exit 1
fi
echo "format: $(printf '%s\n' "$files" | wc -l) files as clang-format writes them"
