# The end-to-end scripts' check, sourced:
#   check WHAT COMMAND...  says "ok: WHAT" when COMMAND succeeds, else "FAILED: WHAT", counted in
#                          `failures`
failures=0
check() {
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
