# What the check and test scripts share; sourced after `set -u`. It gives $repo, a scratch
# folder $work that is removed at exit, and fail, which prints a failure and counts it in
# $failures.
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# programs NAME... [MORE...] -- ARGUMENT...: one path an argument, for the programs, files and
# folders named in upper case (ARBORIX, CHECK_MODEL, CELL); each path, made absolute, goes into
# the variable of its name in lower case ($arborix, $check_model, $cell). A last name in
# brackets takes any further arguments, as they are, into the array $more. Other arguments than
# those stop the script with the usage line.
programs() {
  local names=() name optional=
  while [ "$1" != -- ]; do
    case $1 in \[*) optional=$1 ;; *) names+=("$1") ;; esac
    shift
  done
  shift
  if [ $# -lt ${#names[@]} ] || { [ -z "$optional" ] && [ $# -gt ${#names[@]} ]; }; then
    echo "usage: $0 ${names[*]}${optional:+ $optional}" >&2
    exit 2
  fi
  for name in "${names[@]}"; do
    declare -g "${name,,}=$(realpath "$1")"
    shift
  done
  more=("$@")
}

# The rest of the script runs in $work, with the time stamp, time zone and locale fixed, so that
# what arborix writes is the same bytes in every run.
run_in_work() {
  cd "$work" || exit 1
  export SOURCE_DATE_EPOCH=0 TZ=UTC LC_ALL=C
}

# CI's clone always has the corpus beside it: there a folder $1 without SWC cells is a failure.
corpus_required_in_ci() {
  if [ -n "${CI:-}" ] && ! compgen -G "$1/*.swc" >/dev/null; then fail "no corpus in $1 (CI)"; fi
}
