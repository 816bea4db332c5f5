#!/usr/bin/env bash
# Runs the arborix binary once in a scratch directory, as one case folder describes,
# and compares what it printed, its exit status and the files it wrote with the
# expected ones, byte for byte.
#
# A case folder holds:
#   args              the command-line words, one per line (may be empty)
#   stdin             optional: fed to standard input (else /dev/null)
#   stdout_to         optional: a path that standard output is redirected to
#   env               optional: extra VAR=value lines for the environment
#   ulimit            optional: the arguments of one ulimit command for the run (e.g. -f 8)
#   setup             optional: commands that sh runs in the scratch directory first, to make
#                     inputs too large to keep in the repository
#   expected/status   the exit status
#   expected/stdout   standard output (not compared when stdout_to is given)
#   expected/stderr   standard error
#   expected/files/   every file here must exist in the scratch directory, same bytes
#   expected/absent   optional: names that must not exist afterwards, one per line
#   expected/names    optional: every name in the scratch directory afterwards, hidden ones
#                     included, one per line in sorted order (a left-over temporary file shows)
# Every other file of the folder is copied into the scratch directory first.
set -u
binary=$1
case_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for f in "$case_dir"/*; do
  name=$(basename "$f")
  case $name in args|stdin|stdout_to|env|ulimit|setup|expected) ;; *) cp -R "$f" "$work/" ;; esac
done
if [ -f "$case_dir/setup" ] && ! (cd "$work" && sh "$case_dir/setup"); then
  echo "setup failed"
  exit 1
fi
mkdir -p "$work/.bin"
ln -s "$(realpath "$binary")" "$work/.bin/arborix"

words=()
if [ -f "$case_dir/args" ]; then
  while IFS= read -r line || [ -n "$line" ]; do words+=("$line"); done <"$case_dir/args"
fi
stdin=/dev/null
[ -f "$case_dir/stdin" ] && stdin="$case_dir/stdin"
stdout_target="$work/.stdout"
[ -f "$case_dir/stdout_to" ] && stdout_target=$(head -n 1 "$case_dir/stdout_to")
envs=(SOURCE_DATE_EPOCH=0 TZ=UTC LC_ALL=C)
if [ -f "$case_dir/env" ]; then
  while IFS= read -r line || [ -n "$line" ]; do [ -n "$line" ] && envs+=("$line"); done <"$case_dir/env"
fi

limits=()
[ -f "$case_dir/ulimit" ] && read -r -a limits <"$case_dir/ulimit"
(cd "$work" && { [ ${#limits[@]} -eq 0 ] || ulimit "${limits[@]}"; } && env -i PATH="$work/.bin:/usr/bin:/bin" "${envs[@]}" arborix "${words[@]}" \
  <"$stdin" >"$stdout_target" 2>"$work/.stderr")
status=$?

failed=0
expected_status=$(cat "$case_dir/expected/status")
if [ "$status" != "$expected_status" ]; then
  echo "exit status $status, expected $expected_status"
  failed=1
fi
compare() {  # expected actual label
  if ! cmp -s "$1" "$2"; then
    echo "--- $3 differs (expected vs actual):"
    diff <(od -c "$1") <(od -c "$2") | head -n 40
    failed=1
  fi
}
[ -f "$case_dir/stdout_to" ] || compare "$case_dir/expected/stdout" "$work/.stdout" stdout
compare "$case_dir/expected/stderr" "$work/.stderr" stderr
if [ -d "$case_dir/expected/files" ]; then
  for f in "$case_dir/expected/files"/*; do
    name=$(basename "$f")
    if [ ! -e "$work/$name" ]; then
      echo "--- $name was not written"
      failed=1
    else
      compare "$f" "$work/$name" "$name"
    fi
  done
fi
if [ -f "$case_dir/expected/absent" ]; then
  while IFS= read -r name; do
    [ -n "$name" ] && [ -e "$work/$name" ] && { echo "--- $name exists but must not"; failed=1; }
  done <"$case_dir/expected/absent"
fi
if [ -f "$case_dir/expected/names" ]; then
  (cd "$work" && ls -A | grep -v -x -e .bin -e .stdout -e .stderr | LC_ALL=C sort >"$work/.names")
  sed -i '/^\.names$/d' "$work/.names"
  compare "$case_dir/expected/names" "$work/.names" names
fi
exit $failed
