#!/usr/bin/env bash
# Installs what building and testing arborix needs, only when it is missing.
# Debian packages; runs apt-get only as root and only for what is absent.
set -eu
need=()
command -v cmake >/dev/null 2>&1 || need+=(cmake)
command -v g++ >/dev/null 2>&1 || need+=(g++)
command -v make >/dev/null 2>&1 || need+=(make)
command -v ninja >/dev/null 2>&1 || need+=(ninja-build)
[ -f /usr/include/gtest/gtest.h ] || need+=(libgtest-dev)
command -v xmllint >/dev/null 2>&1 || need+=(libxml2-utils)
command -v rsvg-convert >/dev/null 2>&1 || need+=(librsvg2-bin)
[ -f /usr/include/zlib.h ] || need+=(zlib1g-dev)
[ -f /usr/include/fast_float/fast_float.h ] || need+=(libfast-float-dev)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
command -v jq >/dev/null 2>&1 || need+=(jq)
for extra in "$@"; do
  case $extra in
    --fuzz)
      command -v clang++ >/dev/null 2>&1 || need+=(clang)
      ls /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a >/dev/null 2>&1 ||
        need+=(libclang-rt-dev)
      ;;
    --format) command -v clang-format >/dev/null 2>&1 || need+=(clang-format) ;;
    *) echo "usage: $0 [--fuzz] [--format]" >&2; exit 2 ;;
  esac
done
[ ${#need[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -ne 0 ] || ! command -v apt-get >/dev/null 2>&1; then
  echo "arborix needs these packages: ${need[*]}" >&2
  exit 1
fi
echo "installing: ${need[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${need[@]}" >/dev/null
