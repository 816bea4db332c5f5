#!/usr/bin/env bash
# Builds the libFuzzer target with clang and runs it for a bounded time on a copy of the
# seed corpus. Any crash, leak, hang or sanitizer report fails the run and leaves the
# input that caused it in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-120}
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DARBORIX_FUZZ=ON -DARBORIX_TESTS=OFF -DARBORIX_WERROR="${WERROR:-OFF}" >/dev/null
cmake --build build-fuzz --target convert_fuzzer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp fuzz/corpus/* "$work/"
mkdir -p build-fuzz/findings
status=0
build-fuzz/convert_fuzzer -close_fd_mask=2 -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
  -artifact_prefix=build-fuzz/findings/ "$work" >build-fuzz/fuzz.log 2>&1 || status=$?
grep -E '^(stat::number_of_executed_units|Done|==[0-9]+==|SUMMARY|Test unit written)' \
  build-fuzz/fuzz.log || true
if [ "$status" -ne 0 ] || ls build-fuzz/findings/* >/dev/null 2>&1; then
  echo "fuzzer found a defect (status $status):" >&2
  ls -l build-fuzz/findings >&2
  exit 1
fi
echo "fuzzer: no defect found in ${seconds}s"
