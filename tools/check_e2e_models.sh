#!/usr/bin/env bash
# Reads every model file that an end-to-end case expects with check_model, as the simulator
# would load it: a golden file that the simulator could not load would only pin a fault down.
#
# Usage: tools/check_e2e_models.sh CHECK_MODEL
set -u
. "$(dirname "$0")/check_lib.sh"
programs CHECK_MODEL -- "$@"
models=0
for file in "$repo"/tests/e2e/cases/*/expected/files/*; do
  [ -f "$file" ] || continue
  syntax=$(sed -n '1,20s/^output file syntax: \(KALVEN\|LORMA\|MULTI\)$/\1/p' "$file" | head -n 1)
  [ -n "$syntax" ] && [ "$(head -c 3 "$file")" = "/*-" ] || continue
  case $syntax in KALVEN) output=kalven ;; *) output=lorma ;; esac
  models=$((models + 1))
  if ! "$check_model" "$output" "$file" >"$work/out" 2>&1; then
    fail "${file#"$repo"/}: $(head -n 3 "$work/out" | tr '\n' ' ')"
  fi
done
echo "$models model files of the end-to-end cases read, $failures failures"
[ "$failures" -eq 0 ] && [ "$models" -gt 0 ]
