#!/usr/bin/env bash
# Installs the build into a scratch prefix, as `make install PREFIX=DIR` does, and runs the
# README's one-machine batch recipe with nothing but that prefix's bin on the PATH: the
# program and its manual page are where a user looks for them, and the recipe converts.
# Usage: tests/install.sh BUILD_DIR EXAMPLES_DIR
set -u
. "$(dirname "$0")/../tools/check_lib.sh"
programs BUILD_DIR EXAMPLES_DIR -- "$@"

if ! cmake --install "$build_dir" --prefix "$work/prefix" >"$work/log" 2>&1; then
  fail "$(cat "$work/log")"
  exit 1
fi
[ -x "$work/prefix/bin/arborix" ] || fail "no bin/arborix"
[ -f "$work/prefix/share/man/man1/arborix.1" ] || fail "no share/man/man1/arborix.1"
grep -q '^\.TH ARBORIX' "$work/prefix/share/man/man1/arborix.1" || fail "the manual page is not arborix's"

mkdir -p "$work/cells/a" "$work/cells/b"
cp "$examples_dir/pyramidal.swc" "$work/cells/a/one.swc"
cp "$examples_dir/pyramidal.swc" "$work/cells/b/two.swc"
(cd "$work" && PATH="$work/prefix/bin:/usr/bin:/bin" &&
  find cells -name '*.swc' -print0 | xargs -0 -P "$(nproc)" -I{} arborix --quiet {} {}.hoc) ||
  fail "the batch recipe failed"
for cell in a/one b/two; do
  grep -q 'proc geometry()' "$work/cells/$cell.swc.hoc" || fail "no model for $cell"
done
[ "$failures" -eq 0 ] && echo "installed and converted"
