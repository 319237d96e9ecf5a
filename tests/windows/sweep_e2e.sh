#!/usr/bin/env bash
# scripts/sweep on Wine's real runtime: three configurations at once (as it comes, vertex
# shaders held to model 1, no 3D) with their progress, table, runtime.txt and sweep.json; the
# same against a saved baseline (one the same, one that lost a capability, one missing), with
# a Wine chosen through a folder of links; a Wine that is not there; a sweep file with a bad
# line.
#   sweep_e2e.sh ROOT
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../e2e_check.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../browser.sh"

root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CAPSCOUT_SWEEP_BUILT=1  # the test lane has built everything

row() { grep "^$1 " "$work/out.txt"; }

cat >"$work/three.sweep" <<'SWEEP'
# as it comes
default
vertex-shader-1   config:MaxShaderModelVS=1
no-3d             config:renderer=no3d
SWEEP
mkdir -p "$work/tmp"  # the sweep's prefix copies and its sessions' files go here
TMPDIR=$work/tmp "$root/scripts/sweep" --jobs 3 --timeout 60 --progress --out "$work/results" \
  "$work/three.sweep" >"$work/out.txt" 2>"$work/err.txt"
status=$?
cat "$work/out.txt" "$work/err.txt"
check "the sweep ends well" test $status -eq 0
check "the table's heading names the Wine" \
  grep -qx "Wine: $(wine --version)" <(head -n 1 "$work/out.txt")
check "the table has the default's shaders" grep -q 'HAL vs 3\.0 ps 3\.0' <(row default)
check "vertex shader 1.1 in its row" grep -q 'HAL vs 1\.1 ps 3\.0' <(row vertex-shader-1)
check "no 3D: no adapter and no candidates" grep -q '(no adapter listed) *no candidates' <(row no-3d)
check "no verdict column without a baseline" test -z "$(grep baseline "$work/out.txt")"
for name in default vertex-shader-1 no-3d; do
  check "$name: its final message" grep -q 'Could not find any compatible Direct3D devices\.' <(row $name)
  check "$name: its results stay" test -s "$work/results/$name/DeviceDump.txt" \
    -a -s "$work/results/$name/message.txt" -a -s "$work/results/$name/seconds"
  check "$name: its exit code" grep -qx 0 "$work/results/$name/exit-code"
  check "$name: one progress line" grep -qE "^\[[1-3]/3\] $name [0-9]+\.[0-9] s$" "$work/err.txt"
  check "$name: the Wine in runtime.txt" \
    grep -qx "wine: $(wine --version)" "$work/results/$name/runtime.txt"
  check "$name: the date in runtime.txt" \
    grep -qE '^date: 20[0-9-]{8}T[0-9:]{8}Z$' "$work/results/$name/runtime.txt"
done
check "the progress counts to three" test "$(grep -c '^\[[1-3]/3\] ' "$work/err.txt")" -eq 3
check "standard output is the result alone" test -z "$(grep -e '^\[' -e '^sweep:' "$work/out.txt")"
check "runtime.txt: the OpenGL renderer Wine's Direct3D ran on" \
  grep -qE '^opengl renderer: llvmpipe' "$work/results/default/runtime.txt"
check "runtime.txt: its OpenGL version" \
  grep -qE '^opengl version: [0-9]+\.[0-9].*Mesa' "$work/results/default/runtime.txt"
check "runtime.txt: the settings applied" \
  grep -qx 'setting: config:MaxShaderModelVS=1' "$work/results/vertex-shader-1/runtime.txt"
check "runtime.txt: no OpenGL without 3D" \
  grep -qx 'opengl renderer: (none: the runtime opened no OpenGL)' "$work/results/no-3d/runtime.txt"
check "the comparison shows the shader change" \
  grep -q 'vertex shader  *3\.0 -> 1\.1' "$work/out.txt"
check "the no-3D report is its header only" \
  test -z "$(grep -e '^#' -e '^Adapter' "$work/results/no-3d/DeviceDump.txt")" -a \
  -s "$work/results/no-3d/DeviceDump.txt"
check "the page of all reports" grep -q '<html' "$work/results/comparison.html"
check "the results hold the configurations, the page and the document only" \
  test -z "$(ls "$work/results" | grep -v -x -e default -e vertex-shader-1 -e no-3d \
    -e comparison.html -e sweep.json)"
check "each configuration's folder has the sweep's mark" \
  test -f "$work/results/default/.sweep" -a -f "$work/results/no-3d/.sweep"

# sweep.json holds the table: every row's cells from the document.
json=$work/results/sweep.json
check "sweep.json: its schema" \
  test "$(jq -r '"\(.schema) \(.schemaVersion) \(.status)"' "$json")" = "capscout-sweep 1 0"
check "sweep.json: the Wine" test "$(jq -r .wine "$json")" = "$(wine --version)"
check "sweep.json: the configurations in order" \
  test "$(jq -r '[.configurations[].name] | join(" ")' "$json")" = "default vertex-shader-1 no-3d"
for name in default vertex-shader-1 no-3d; do
  cells=$(jq -r --arg n "$name" '.configurations[] | select(.name == $n) |
    ([.adapters[].description] | join("; ") | if . == "" then "(no adapter listed)" else . end),
    ([.devices[] | "\(.deviceType) vs \(.vertexShader) ps \(.pixelShader) (\(.candidates))"]
      | join("  ") | if . == "" then "no candidates" else . end),
    .shortMessage' "$json")
  while IFS= read -r cell; do
    check "sweep.json: $name's cell '$cell' is in its row" grep -qF "  $cell" <(row "$name")
  done <<<"$cells"
done
check "sweep.json: the settings" test "$(jq -r '.configurations[1].settings[0] |
  "\(.kind):\(.key)=\(.value)"' "$json")" = "config:MaxShaderModelVS=1"
check "sweep.json: the whole final message" test "$(jq -r '.configurations[0].finalMessage' "$json")" = \
  "$(cat "$work/results/default/message.txt")"
check "sweep.json: no failure, no baseline" \
  test "$(jq -c '[.configurations[] | [.failure, .baseline]] | unique' "$json")" = '[[null,null]]'


# The sweep's page in a real browser, at 1280 and at 400 px: columns named after the
# configurations with their settings and final messages, the differences listed first and
# linked, the identity change marked; at 400 px nothing of the page needs a sideways scroll
# and a scrolled table keeps its label column. Screenshots stay in page-artifacts/.
browser=$(command -v chromium || command -v chromium-browser)
artifacts=$root/build/windows/page-artifacts
mkdir -p "$artifacts"
page=$work/results/comparison.html
chromium_at 1280,1400 wide --dump-dom "file://$page" | tr -d '\n' >"$work/wide.dom"
chromium_at 1280,1400 wide-shot --screenshot="$artifacts/sweep-1280.png" "file://$page" >/dev/null
chromium_at 400,1400 narrow-shot --screenshot="$artifacts/sweep-400.png" "file://$page" >/dev/null
wide=$(cat "$work/wide.dom")
message='Could not find any compatible Direct3D devices.'
check "page: the columns are the configurations, with settings and final messages" grep -qF \
  "<th>capability</th><th>default<span class=\"side head-message\">$message</span></th><th>vertex-shader-1<span class=\"side head-setting\"><code>config:MaxShaderModelVS=1</code></span><span class=\"side head-message\">$message</span></th><th>no-3d<span class=\"side head-setting\"><code>config:renderer=no3d</code></span>" <<<"$wide"
check "page: each report's final message" \
  test "$(grep -o "<td class=\"message\" data-label=\"final message\" title=\"[^\"]*\">$message</td>" <<<"$wide" | wc -l)" -eq 3
check "page: no letters for columns" test -z "$(grep -o '<th>[A-C]</th>' <<<"$wide")"
check "page: the differences come first" grep -q '</h1><section id="differences"><h2>Differences from the baseline default</h2>' <<<"$wide"
check "page: the shader change is listed and linked" grep -qF \
  '<a href="#adapter0-HAL-vertex-shader">Adapter 0, HAL, vertex shader</a>: vertex-shader-1: 3.0 → 1.1</li>' <<<"$wide"
check "page: the link leads to the row" grep -qF '<tr id="adapter0-HAL-vertex-shader"><th>vertex shader</th>' <<<"$wide"
check "page: a device type no-3d has not is one difference" grep -qF \
  '<a href="#adapter0-HAL">Adapter 0, HAL</a>: no-3d has none of it</li>' <<<"$wide"
check "page: the identity change is listed" grep -qF \
  "<li class=\"changed\"><span class=\"mark\">~</span> <a href=\"#report-B\">vertex-shader-1, adapter</a>: 0: 'NVIDIA GeForce GTX 470'" <<<"$wide"
check "page: and marked like a capability change" grep -qF \
  "<span class=\"side adapter changed\" title=\"default: 0: 'NVIDIA GeForce GTX 470' nvd3dum.dll" <<<"$wide"

# At 400 px, measured by a page of the test's own that holds the sweep's page in a frame.
cat >"$work/measure.html" <<HTML
<!DOCTYPE html><html><body style="margin:0">
<iframe id="f" src="file://$page" style="width:400px;height:900px;border:0"></iframe>
<pre id="result">not measured</pre>
<script>
// Measured a moment after the frame has loaded, once its layout has settled.
document.getElementById('f').addEventListener('load', () => setTimeout(() => {
  const d = document.getElementById('f').contentDocument;
  const width = d.documentElement.clientWidth;
  const sideways = d.documentElement.scrollWidth > width;
  const list = d.getElementById('differences');
  const items = [...list.querySelectorAll('li')];
  const scroller = d.querySelector('table.caps').closest('.scroll');
  const label = scroller.querySelector('tbody th');
  const before = label.getBoundingClientRect().left;
  scroller.scrollLeft = 10000;
  const found = [...list.querySelectorAll('a')].every(a => d.getElementById(a.hash.slice(1)));
  document.getElementById('result').textContent = [
    'sideways=' + sideways + '(' + d.documentElement.scrollWidth + ')',
    'widest=' + [...d.body.querySelectorAll('*')].filter(e => !e.parentElement.closest('.scroll'))
      .map(e => [Math.round(e.getBoundingClientRect().right), e.tagName + '.' + e.className])
      .sort((a, b) => b[0] - a[0])[0].join(':') + '/' + width,
    'items=' + items.length,
    'outside=' + items.filter(li => li.getBoundingClientRect().right > width + 0.5).length,
    'listTop=' + (list.getBoundingClientRect().top < 300),
    'tableScrolls=' + (scroller.scrollLeft > 0),
    'labelMoved=' + Math.round(label.getBoundingClientRect().left - before),
    'linksFound=' + found].join(' ');
}, 500));
</script></body></html>
HTML
measured=$(chromium_at 1280,1000 narrow --allow-file-access-from-files --virtual-time-budget=5000 \
  --dump-dom "file://$work/measure.html" | grep -o '<pre id="result">[^<]*</pre>')
echo "at 400 px: $measured"
check "400 px: the page needs no sideways scroll" grep -q 'sideways=false' <<<"$measured"
check "400 px: every difference is within the screen" grep -qE 'items=[1-9][0-9]* outside=0 ' <<<"$measured"
check "400 px: the differences are at the top" grep -q 'listTop=true' <<<"$measured"
check "400 px: a wide table scrolls and its label column stays put" \
  grep -q 'tableScrolls=true labelMoved=0 ' <<<"$measured"
check "400 px: every difference links to a place on the page" grep -q 'linksFound=true' <<<"$measured"
check "page: the screenshots were taken" test -s "$artifacts/sweep-1280.png" -a -s "$artifacts/sweep-400.png"
# Nothing of the sweep stays in its temporary folder: no prefix copy, no session's files, no
# Wine server's socket folder (wine-*, which Wine keeps in TMPDIR), not even an empty one.
check "nothing is left in the temporary folder" test -z "$(ls -A "$work/tmp")"
check "no Wine server folder of a prefix copy is left" \
  test -z "$(find "$work/tmp" -mindepth 2 -maxdepth 2 -name 'server-*' -print -quit)"
servers_left() {
  local cwd
  for process in /proc/[0-9]*; do
    cwd=$(readlink "$process/cwd" 2>/dev/null) || continue
    [[ $cwd == "$work/tmp/"* ]] && echo "${process#/proc/}"
  done
}
check "no Wine server or program of the sweep is left" test -z "$(servers_left)"

# Against a saved baseline: the default is the same; the saved vertex-shader-1 had vertex
# shaders 2.0, so today's 1.1 lost a capability; no-3d has no saved report. The Wine is the
# system's, chosen through a folder of links; its wine notes each run, so that the test sees
# the sessions and runs use it. It stays in the build tree, with the base prefix the sweep
# makes for it.
cp -a "$work/results" "$work/saved"
sed -i 's/Vertex: 1\.1/Vertex: 2.0/' "$work/saved/vertex-shader-1/DeviceDump.txt"
chosen=$root/build/windows/sweep-test-wine
mkdir -p "$chosen/bin"
ln -sfn "$(command -v wine)" "$chosen/bin/system-wine"
ln -sfn "$(command -v wineserver)" "$chosen/bin/wineserver"
cat >"$chosen/bin/wine" <<'WINE'
#!/bin/sh
[ -z "${SWEEP_TEST_WINE_RUNS:-}" ] || printf '%s\n' "$*" >>"$SWEEP_TEST_WINE_RUNS"
[ -z "${SWEEP_TEST_WINE_RUNS:-}" ] || [ -z "${RANDOM:-}" ] ||
  printf 'environment: RANDOM=%s UID=%s\n' "$RANDOM" "${UID:-}" >>"$SWEEP_TEST_WINE_RUNS"
exec "$(dirname "$(readlink -f "$0")")/system-wine" "$@"
WINE
chmod +x "$chosen/bin/wine"
export SWEEP_TEST_WINE_RUNS=$work/wine-runs
# The default's settings are names a shell keeps for itself: they reach Capscout as given.
{ echo 'default env:RANDOM=7 env:UID=4242'; sed -n 3p "$work/three.sweep"; } >"$work/two.sweep"
against() {  # against NAME SWEEP_FILE: a sweep of SWEEP_FILE into NAME against the baseline
  "$root/scripts/sweep" --jobs 2 --timeout 60 --wine "$chosen" --baseline "$work/saved" \
    --out "$work/$1" "$2" >"$work/$1.out" 2>"$work/$1.err"
}
against again "$work/two.sweep"
status=$?
cat "$work/again.out" "$work/again.err"
check "a loss against the baseline is exit status 1" test $status -eq 1
check "the verdict column" grep -q 'against the baseline$' <(sed -n 3p "$work/again.out")
check "the default is the same" grep -qE '^default .* same$' "$work/again.out"
check "vertex-shader-1 lost" grep -qE '^vertex-shader-1 .* lost$' "$work/again.out"
check "the loss is shown" grep -q 'vertex shader  *2\.0 -> 1\.1' "$work/again.out"
check "the loss is named on standard error" \
  grep -qx 'capscout-sweep: lost or changed against the baseline: vertex-shader-1' "$work/again.err"
check "the heading names the Wine chosen and the baseline" \
  grep -qx "Wine: $(wine --version); baseline: $work/saved" <(head -n 1 "$work/again.out")
check "sweep.json: the verdicts and the status" test "$(jq -c \
  '[.status, .baseline, [.configurations[].baseline]]' "$work/again/sweep.json")" = \
  "[1,\"$work/saved\",[\"same\",\"lost\"]]"
check "no progress line when standard error is no terminal" test -z "$(grep '^\[' "$work/again.err")"
check "the chosen Wine made the prefix's sessions" grep -q '^wineboot' "$work/wine-runs"
check "the chosen Wine set the registry and ran Capscout" \
  test "$(grep -c -e '^reg add' -e 'run_to_box.exe .*Capscout.exe Capscout$' "$work/wine-runs")" -ge 2
check "a setting of a name the shell keeps for itself reaches Capscout as given" \
  grep -qx 'environment: RANDOM=7 UID=4242' "$work/wine-runs"
grep -qx 'environment: RANDOM=7 UID=4242' "$work/wine-runs" ||
  { echo "what the chosen Wine was asked to run:"; cat "$work/wine-runs"; }

rm -r "$work/saved/no-3d"
printf 'default\nno-3d config:renderer=no3d\n' >"$work/missing.sweep"
against missing "$work/missing.sweep"
status=$?
check "a missing baseline report is exit status 2" test $status -eq 2
check "the missing report is marked" grep -qE '^no-3d .* missing$' "$work/missing.out"
check "and named" grep -q 'no comparison with the baseline .*: no-3d$' "$work/missing.err"

"$root/scripts/sweep" --wine "$work/no-wine-here" --out "$work/nowine" "$work/two.sweep" \
  >"$work/nowine.out" 2>"$work/nowine.err"
status=$?
check "a --wine with no Wine is trouble" test $status -eq 2
check "and says why" grep -q "no-wine-here: not a wine program nor a folder with bin/wine" "$work/nowine.err"
check "and runs nothing" test ! -e "$work/nowine"

printf 'default\nbroken   config:MaxShaderModelVS\n' >"$work/bad.sweep"
"$root/scripts/sweep" --out "$work/bad" "$work/bad.sweep" >"$work/bad.out" 2>"$work/bad.err"
status=$?
check "a bad line is trouble" test $status -eq 2
check "the bad line is named with file and line" \
  grep -q "bad.sweep:2: 'config:MaxShaderModelVS' has no KEY=VALUE" "$work/bad.err"
check "nothing is run for a bad file" test ! -e "$work/bad/default"

[ $failures -eq 0 ] || { echo "$failures checks failed"; exit 1; }
