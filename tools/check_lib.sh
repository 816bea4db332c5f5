# What the check scripts share; sourced after `set -u`. It gives $repo, a scratch folder
# $work that is removed at exit, and fail, which prints a failure and counts it in $failures.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# programs NAME... -- ARGUMENT...: one path an argument, for the programs named in upper case
# (ARBORIX, CHECK_MODEL); each path, made absolute, goes into the variable of its name in lower
# case ($arborix, $check_model). Other arguments than those stop the script with the usage line.
programs() {
  local names=() name
  while [ "$1" != -- ]; do
    names+=("$1")
    shift
  done
  shift
  [ $# -eq ${#names[@]} ] || { echo "usage: $0 ${names[*]}" >&2; exit 2; }
  for name in "${names[@]}"; do
    declare -g "${name,,}=$(realpath "$1")"
    shift
  done
}

# CI's clone always has the corpus beside it: there a folder $1 without SWC cells is a failure.
corpus_required_in_ci() {
  if [ -n "${CI:-}" ] && ! compgen -G "$1/*.swc" >/dev/null; then fail "no corpus in $1 (CI)"; fi
}
