#!/usr/bin/env bash
# scripts/sweep as a hostile or unlucky user meets it, on Wine's real runtime: interrupted
# (SIGTERM to its process alone, Ctrl-C's SIGINT to its whole group), a half-made base prefix
# another sweep is still making, a results folder in use, a results path that is a file, a
# folder the sweep did not write, settings that would run or take over something.
#   sweep_hostile_e2e.sh ROOT
set -uo pipefail
set -m  # the sweeps started here get a process group of their own, as from a terminal

root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CAPSCOUT_SWEEP_BUILT=1  # the test lane has built everything
# Every process a sweep starts inherits this mark, Wine's own processes too.
export CAPSCOUT_SWEEP_TEST_MARK=$work
mkdir -p "$work/tmp"
export TMPDIR=$work/tmp

failures=0
check() {  # check WHAT COMMAND...: counts a failure when COMMAND fails
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}
marked_left() {  # the processes that carry this test's mark, but this script
  local process
  for process in /proc/[0-9]*; do
    [ "${process#/proc/}" = $$ ] && continue
    { tr '\0' '\n' <"$process/environ"; } 2>/dev/null | grep -qx "CAPSCOUT_SWEEP_TEST_MARK=$work" &&
      echo "${process#/proc/} $({ tr '\0' ' ' <"$process/cmdline"; } 2>/dev/null | cut -c1-80)"
  done
}
wait_for() {  # wait_for SECONDS COMMAND...: until COMMAND holds, at most SECONDS (a loaded
  # machine starts a Wine session in tens of seconds); false when it never did
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}
snapshot() { (cd "$1" && find . -printf '%p %s %T@\n' | sort); }

cat >"$work/three.sweep" <<'SWEEP'
default
vertex-shader-1   config:MaxShaderModelVS=1
no-3d             config:renderer=no3d
SWEEP
head -n 1 "$work/three.sweep" >"$work/one.sweep"

interrupt() {  # interrupt NAME SIGNAL TARGET: a sweep at two jobs, signalled as its first two
  # sessions start; TARGET is "process" or "group"
  local name=$1 signal=$2 target=$3 pid
  "$root/scripts/sweep" --jobs 2 --timeout 60 --out "$work/$name" "$work/three.sweep" \
    >"$work/$name.out" 2>"$work/$name.err" &
  pid=$!
  check "$name: the first two sessions started" \
    wait_for 120 test -e "$work/$name/default/session.log" -a -e "$work/$name/vertex-shader-1/session.log"
  sleep 0.3
  if [ "$target" = group ]; then kill -"$signal" -- "-$pid"; else kill -"$signal" "$pid"; fi
  wait "$pid"
}

left_behind() {  # left_behind WHAT NAME: the checks of what an interrupted sweep leaves
  local what=$1 name=$2 before
  check "$what: it names what it left unfinished" grep -qx "sweep: interrupted; 3 of 3 \
configurations unfinished: default vertex-shader-1 (cut short), no-3d (not started)" "$work/$name.err"
  check "$what: a configuration cut short says so" grep -qx \
    'the sweep was interrupted before this configuration finished' "$work/$name/default/failure"
  check "$what: a configuration not started has no folder" test ! -e "$work/$name/no-3d"
  check "$what: no process of the sweep is left" test -z "$(marked_left)"
  check "$what: nothing is left in the temporary folder (no prefix copy, session file or wine-*)" \
    test -z "$(ls -A "$work/tmp")"
  before=$(snapshot "$work/$name")
  sleep 2
  check "$what: nothing is written after the sweep ended" test "$before" = "$(snapshot "$work/$name")"
}

interrupt term TERM process
status=$?
cat "$work/term.err"
check "SIGTERM: the sweep ends as terminated" test $status -eq 143
left_behind SIGTERM term

interrupt int INT group
status=$?
cat "$work/int.err"
check "Ctrl-C: the sweep ends as interrupted" test $status -eq 130
left_behind Ctrl-C int

# SIGINT to the sweep's process alone: the signal differs from the first case, the target from
# the second.
interrupt int-process INT process
status=$?
cat "$work/int-process.err"
check "SIGINT to the process: the sweep ends as interrupted" test $status -eq 130
left_behind "SIGINT to the process" int-process

interrupt hup HUP process  # the terminal went away
status=$?
cat "$work/hup.err"
check "SIGHUP: the sweep ends as hung up" test $status -eq 129
left_behind SIGHUP hup

# Interrupted after every configuration ran, while the table is made: a baseline report that
# is a FIFO holds the table up until the test opens it.
mkdir -p "$work/held/default"
mkfifo "$work/held/default/DeviceDump.txt"
"$root/scripts/sweep" --jobs 1 --timeout 60 --baseline "$work/held" --out "$work/late" \
  "$work/one.sweep" >/dev/null 2>"$work/late.err" &
pid=$!
table_running() { pgrep -f "capscout-sweep table .*$work/late" >/dev/null; }
check "the table is being made" wait_for 120 table_running
kill -TERM "$pid"
sleep 0.3
timeout 30 sh -c ': >"$1"' sh "$work/held/default/DeviceDump.txt"  # never waits for good
wait "$pid"
check "SIGTERM while the table is made: the sweep ends as terminated" test $? -eq 143
check "and says every configuration ran" grep -q \
  "^sweep: interrupted after every configuration ran (their results are in $work/late/NAME/)" \
  "$work/late.err"
check "and its results stay" test -s "$work/late/default/DeviceDump.txt" -a ! -e "$work/late/default/failure"

# Interrupted while it makes the base prefix of a Wine of its own (a wrapper, so that its base
# is never made): the half-made base, its session and its Wine server folder all go.
unmade=$root/build/windows/sweep-test-wine-unmade
mkdir -p "$unmade/bin"
printf '#!/bin/sh\nexec "%s" "$@"\n' "$(command -v wine)" >"$unmade/bin/wine"
chmod +x "$unmade/bin/wine"
ln -sfn "$(command -v wineserver)" "$unmade/bin/wineserver"
"$root/scripts/sweep" --wine "$unmade" --jobs 1 --out "$work/unmade" "$work/three.sweep" \
  >/dev/null 2>"$work/unmade.err" &
pid=$!
check "the base prefix is being made" wait_for 120 grep -q 'creating the Wine prefix' "$work/unmade.err"
sleep 2
kill -TERM "$pid"
wait "$pid"
check "SIGTERM while the base prefix is made: the sweep ends as terminated" test $? -eq 143
check "the half-made base is gone" test -z "$(ls -d "$root/build/windows/sweep-prefix-"*.new 2>/dev/null)"
check "no process of the sweep is left" test -z "$(marked_left)"
check "no Wine server folder of the half-made base is left, nor anything else" \
  test -z "$(ls -A "$work/tmp")"

# A base prefix another sweep is making: this sweep waits for it. A half-made one (no mark,
# as an interrupted first sweep leaves it) is made again, then marked.
base=$root/build/windows/sweep-prefix
exec 7>"$base.lock"
flock 7
rm -f "$base/.made-by-sweep"
"$root/scripts/sweep" --jobs 1 --timeout 60 --out "$work/waits" "$work/one.sweep" \
  >"$work/waits.out" 2>"$work/waits.err" 7>&- &
pid=$!
wait_for 60 grep -q 'waiting' "$work/waits.err"
check "a sweep waits while another makes the base prefix" \
  grep -qx 'sweep: waiting for another sweep to make the base Wine prefix' "$work/waits.err"
check "and starts nothing meanwhile" test ! -e "$work/waits/default"
exec 7>&-
wait "$pid"
status=$?
check "then it goes on" test $status -eq 0
check "a half-made base prefix is made again" grep -q '^sweep: making the base Wine prefix' "$work/waits.err"
check "and marked once whole" test -f "$base/.made-by-sweep" -a -f "$base/system.reg"
check "its report" test -s "$work/waits/default/DeviceDump.txt"
check "the prefix's making is told on standard error only" \
  test -z "$(grep -e 'prefix' -e '^sweep:' -e '^wine-session:' "$work/waits.out")" -a \
  -n "$(grep '^wine-session: creating the Wine prefix' "$work/waits.err")"

# Results that cannot be written to standard output: the sweep's own folder is swept again
# (its sweep.json replaced), but a table lost on a full disk is no success.
"$root/scripts/sweep" --jobs 1 --timeout 60 --out "$work/waits" "$work/one.sweep" \
  >/dev/full 2>"$work/full.err"
check "a table on a full disk is trouble" test $? -eq 2
check "and says so" grep -q 'standard output: No space left on device' "$work/full.err"
check "the results stay" test -s "$work/waits/default/DeviceDump.txt" -a -s "$work/waits/sweep.json"
"$root/scripts/sweep" plan "$work/one.sweep" >/dev/full 2>/dev/null
check "a plan on a full disk is trouble" test $? -eq 2

# A baseline that is the results folder by another name would be replaced as the sweep runs.
ln -s "$work/waits" "$work/waits-link"
before=$(snapshot "$work/waits")
"$root/scripts/sweep" --out "$work/waits" --baseline "$work/waits-link" "$work/one.sweep" \
  >/dev/null 2>"$work/self.err"
check "a baseline that is the results folder through a link is trouble" test $? -eq 2
check "and is said so" grep -q 'the baseline cannot be the results folder itself' "$work/self.err"
check "and the baseline stays" test "$before" = "$(snapshot "$work/waits")"

# A page or document of the user's in the results folder.
mkdir "$work/user"
echo mine >"$work/user/comparison.html"
"$root/scripts/sweep" --out "$work/user" "$work/one.sweep" >/dev/null 2>"$work/user.err"
check "a user's comparison.html stops the sweep" test $? -eq 2
check "naming it" grep -q "user: holds a sweep.json or comparison.html that a sweep did not write" \
  "$work/user.err"
check "and it stays, alone" test "$(cat "$work/user/comparison.html")" = mine -a \
  "$(ls -A "$work/user")" = comparison.html

# A --wine that is not Wine and reads its input: it is given none.
mkdir "$work/reads"
printf '#!/bin/sh\nread line\necho "$line"\n' >"$work/reads/wine"
cp "$work/reads/wine" "$work/reads/wineserver"
chmod +x "$work/reads/wine" "$work/reads/wineserver"
"$root/scripts/sweep" --wine "$work/reads/wine" --out "$work/reads-out" "$work/one.sweep" \
  <<<"wine-9.9" >/dev/null 2>"$work/reads.err"
check "a --wine that reads its input is not Wine" test $? -eq 2
check "and is said so" grep -q 'does not run as Wine' "$work/reads.err"
check "and nothing ran" test ! -e "$work/reads-out"

# A results folder in use by another sweep.
mkdir "$work/busy"
exec 6<"$work/busy"
flock 6
"$root/scripts/sweep" --out "$work/busy" "$work/one.sweep" >"$work/busy.out" 2>"$work/busy.err"
status=$?
"$root/scripts/sweep" --out "$work/beside" --baseline "$work/busy" "$work/one.sweep" \
  >/dev/null 2>"$work/beside.err"
baseline_status=$?
exec 6<&-
check "a results folder in use is trouble" test $status -eq 2
check "and is said so" grep -q 'busy: another sweep is writing into this results folder' "$work/busy.err"
check "and nothing is written into it" test -z "$(ls -A "$work/busy")"
check "a baseline another sweep is writing is trouble" test $baseline_status -eq 2
check "and is said so" grep -q 'busy: another sweep is writing into the baseline' "$work/beside.err"

: >"$work/a-file"
"$root/scripts/sweep" --out "$work/a-file" "$work/one.sweep" >/dev/null 2>"$work/file.err"
check "a results path that is a file is trouble" test $? -eq 2
check "with the reason" grep -q 'a-file: the results path is not a folder' "$work/file.err"

mkdir -p "$work/mine/default/important"
echo thesis >"$work/mine/default/important/thesis.txt"
"$root/scripts/sweep" --out "$work/mine" "$work/one.sweep" >/dev/null 2>"$work/mine.err"
check "a folder the sweep did not write stops it" test $? -eq 2
check "naming the folder" grep -q "mine/default: not a sweep's results" "$work/mine.err"
check "and what it holds stays" test "$(cat "$work/mine/default/important/thesis.txt")" = thesis

# Settings that would run a command, move the report or take over the session.
printf 'default env:-Sx=1_touch_%s/pwned\n' "$work" >"$work/option.sweep"
printf 'default env:--chdir=%s\n' "$work/elsewhere" >"$work/chdir.sweep"
printf 'default env:WINEPREFIX=%s/big\n' "$work" >"$work/prefix.sweep"
printf 'default env:DISPLAY=:0\n' >"$work/display.sweep"
printf 'x.\nx\n' >"$work/dot.sweep"
for hostile in option chdir prefix display dot; do
  "$root/scripts/sweep" --out "$work/$hostile" "$work/$hostile.sweep" >/dev/null 2>"$work/$hostile.err"
  check "$hostile: refused before anything runs" test $? -eq 2 -a ! -e "$work/$hostile"
done
check "no command ran" test ! -e "$work/pwned"
check "an option as a key is named" grep -q "'-Sx' is not an environment variable name" "$work/option.err"
check "the session's prefix is not the sweep file's" grep -q "'WINEPREFIX' would take over" "$work/prefix.err"
check "a folder name Windows would change is named" grep -q "'x.' is not a configuration name" "$work/dot.err"

"$root/scripts/sweep" --jobs >/dev/null 2>"$work/jobs.err"
check "--jobs without a number is trouble" test $? -eq 2
check "and says so" grep -qx 'sweep: --jobs needs a value' "$work/jobs.err"
"$root/scripts/sweep" --jobs 99999999999999999999 "$work/one.sweep" >/dev/null 2>"$work/jobs.err"
check "--jobs beyond the shell's numbers is trouble" test $? -eq 2
check "and says so" grep -q 'sweep: --jobs takes a positive number' "$work/jobs.err"

# Folders named like options are folders.
(cd "$work" && "$root/scripts/sweep" --out -x --baseline -b one.sweep >/dev/null 2>dash.err)
check "a baseline '-b' that is not there is trouble" test $? -eq 2
check "and named as a folder" grep -qx "sweep: ./-b: the baseline is not a folder" "$work/dash.err"
check "and no results folder is made" test ! -e "$work/-x"
(cd "$work" && "$root/scripts/sweep" --jobs 1 --timeout 60 --out -dash one.sweep >/dev/null 2>dash.err)
check "a results folder '-dash' is used" test $? -eq 0 -a -s "$work/-dash/default/DeviceDump.txt"

check "no process of any sweep is left" test -z "$(marked_left)"
[ $failures -eq 0 ] || { echo "$failures checks failed"; exit 1; }
