# The checks' vocabulary, sourced by the package and first-command checks.
passed=0 failed=0
check() {  # check WHAT COMMAND...: counts the check as passed when COMMAND succeeds
  local what=$1; shift
  if "$@"; then
    echo "ok: $what"; passed=$((passed + 1))
  else
    echo "FAILED: $what"; failed=$((failed + 1))
  fi
}
same() { [ "$1" = "$2" ] || { printf 'expected: %s\n     got: %s\n' "$2" "$1"; return 1; }; }
has() { grep -qF -- "$2" "$1" || { echo "$1 does not hold '$2'"; return 1; }; }
# finish WHAT: the closing line, and the exit status
finish() {
  echo "$1: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}
