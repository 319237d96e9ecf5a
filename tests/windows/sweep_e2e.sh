#!/usr/bin/env bash
# scripts/sweep on Wine's real runtime: three configurations at once (as it comes, vertex
# shaders held to model 1, no 3D), then a sweep file with a bad line.
#   sweep_e2e.sh ROOT
set -uo pipefail

root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CAPSCOUT_SWEEP_BUILT=1  # the test lane has built everything

failures=0
check() {  # check WHAT COMMAND...: counts a failure when COMMAND fails
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
row() { grep "^$1 " "$work/out.txt"; }

cat >"$work/three.sweep" <<'SWEEP'
# as it comes
default
vertex-shader-1   config:MaxShaderModelVS=1
no-3d             config:renderer=no3d
SWEEP
mkdir -p "$work/tmp"  # the sweep's prefix copies and its sessions' files go here
TMPDIR=$work/tmp "$root/scripts/sweep" --jobs 3 --timeout 60 --out "$work/results" \
  "$work/three.sweep" >"$work/out.txt" 2>"$work/err.txt"
status=$?
cat "$work/out.txt"
check "the sweep ends well" test $status -eq 0
check "the table has the default's shaders" grep -q 'HAL vs 3\.0 ps 3\.0' <(row default)
check "vertex shader 1.1 in its row" grep -q 'HAL vs 1\.1 ps 3\.0' <(row vertex-shader-1)
check "no 3D: no adapter and no candidates" grep -q '(no adapter listed) *no candidates' <(row no-3d)
for name in default vertex-shader-1 no-3d; do
  check "$name: its final message" grep -q 'Could not find any compatible Direct3D devices\.' <(row $name)
  check "$name: its results stay" test -s "$work/results/$name/DeviceDump.txt" \
    -a -s "$work/results/$name/message.txt" -a -s "$work/results/$name/seconds"
  check "$name: its exit code" grep -qx 0 "$work/results/$name/exit-code"
done
check "the comparison shows the shader change" \
  grep -q 'vertex shader  *3\.0 -> 1\.1' "$work/out.txt"
check "the no-3D report is its header only" \
  test -z "$(grep -e '^#' -e '^Adapter' "$work/results/no-3d/DeviceDump.txt")" -a \
  -s "$work/results/no-3d/DeviceDump.txt"
check "the page of all reports" grep -q '<html' "$work/results/comparison.html"
check "the results hold the configurations and the page only" \
  test -z "$(ls "$work/results" | grep -v -x -e default -e vertex-shader-1 -e no-3d -e comparison.html)"
# Wine keeps its servers' socket folders (wine-*) in TMPDIR; a server works inside its own.
check "no prefix copy or session file is left" test -z "$(ls -A "$work/tmp" | grep -v '^wine-')"
servers_left() {
  local cwd
  for process in /proc/[0-9]*; do
    cwd=$(readlink "$process/cwd" 2>/dev/null) || continue
    [[ $cwd == "$work/tmp/"* ]] && echo "${process#/proc/}"
  done
}
check "no Wine server or program of the sweep is left" test -z "$(servers_left)"

printf 'default\nbroken   config:MaxShaderModelVS\n' >"$work/bad.sweep"
"$root/scripts/sweep" --out "$work/bad" "$work/bad.sweep" >"$work/bad.out" 2>"$work/bad.err"
status=$?
check "a bad line is trouble" test $status -eq 2
check "the bad line is named with file and line" \
  grep -q "bad.sweep:2: 'config:MaxShaderModelVS' has no KEY=VALUE" "$work/bad.err"
check "nothing is run for a bad file" test ! -e "$work/bad/default"

[ $failures -eq 0 ] || { echo "$failures checks failed"; exit 1; }
