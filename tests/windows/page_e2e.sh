#!/usr/bin/env bash
# capscout-report's page in a real browser: pages made by both builds of the reader from
# Capscout's reports on Wine's Direct3D 9 (as it comes, and with vertex shaders held to model 1),
# rendered by headless Chromium, read back from the rendered DOM, and kept as screenshots.
#   page_e2e.sh RUN_TO_BOX CAPSCOUT WINDOWS_READER NATIVE_READER ARTIFACT_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../e2e_check.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../browser.sh"

run_to_box=$1 capscout=$2 windows_reader=$3 native_reader=$4 artifacts=$5
[ -x "$native_reader" ] || { echo "the native reader $native_reader is not built (cmake --build --preset native)"; exit 1; }
browser=$(command -v chromium || command -v chromium-browser) || { echo "chromium is not installed (scripts/setup)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts"
to_windows() { printf 'Z:%s' "$1" | tr / '\\'; }


capture() {  # capture FOLDER [VAR=VALUE...]
  mkdir -p "$work/$1"
  local folder=$work/$1; shift
  (cd "$folder" && env "$@" wine "$run_to_box" "$(to_windows "$capscout")" Capscout >box.txt)
}
capture default
capture vs1 WINE_D3D_CONFIG=MaxShaderModelVS=1
cd "$work"
# A report whose adapter name would be markup, and that has lost its R5G6B5 back buffers.
sed -e "s|^\(Adapter#0  '\)[^']*'|\1<script>document.title='injected'</script></td><b>bold</b>'|" \
    -e '/  5:6:5 RGB  2^n/d' default/DeviceDump.txt >hostile.txt

render() {  # render PAGE NAME: the rendered DOM to NAME.dom, a screenshot to the artifacts
  chromium_at 1280,1600 "$2" --dump-dom "file://$work/$1" >"$2.dom"
  chromium_at 1280,1600 "$2" --screenshot="$artifacts/$2.png" "file://$work/$1" >/dev/null
}

"$native_reader" html default/DeviceDump.txt -o single.html
wine "$windows_reader" html default/DeviceDump.txt -o windows-single.html
check "both builds make the same page" cmp -s single.html windows-single.html
"$native_reader" html default/DeviceDump.txt vs1/DeviceDump.txt hostile.txt -o compare.html
render single.html single
render compare.html compare

# A cell of the grid shows the kinds and the number of the report's candidates behind it.
cell_count=$(grep -c '^#0  .* HAL .*8:8:8:8 _RGB  8:8:8:8 ARGB  2' default/DeviceDump.txt)
check "single page: the X8R8G8B8 / A8R8G8B8 cell of HAL holds $cell_count candidates" \
  grep -q "<section class=\"device\" id=\"adapter0-HAL\">.*data-display=\"X8R8G8B8\" data-back-buffer=\"A8R8G8B8\"><span class=\"kinds\">[PHMS]*</span> <span class=\"count\">$cell_count</span>" \
  <(tr -d '\n' <single.dom)
check "single page: the screenshot was taken" test -s "$artifacts/single.png"

one_line=$(tr -d '\n' <compare.dom)
check "comparison: B's vertex shader is marked changed" \
  grep -q '<tr id="adapter0-HAL-vertex-shader"><th>vertex shader</th><td>3.0</td><td class="changed" title="default: 3.0"><span class="mark">~</span> 1.1</td><td>3.0</td></tr>' <<<"$one_line"
check "comparison: C's lost R5G6B5 back buffers are marked" \
  grep -q 'data-back-buffer="R5G6B5" class="differs"><span class="side">default: <span class="kinds">[PHMS]*</span> <span class="count">[0-9]*</span></span><span class="side lost"><span class="mark">−</span> hostile.txt: none</span>' <<<"$one_line"
check "comparison: the hostile adapter name is text" \
  grep -q "0: '&lt;script&gt;document.title='injected'&lt;/script&gt;&lt;/td&gt;&lt;b&gt;bold&lt;/b&gt;'" <<<"$one_line"
check "comparison: no script ran and no markup came from a report" \
  bash -c "! grep -q -e '<script' -e '<b>bold' -e injected.*</title> compare.dom && grep -q '<title>Capscout comparison of 3 reports</title>' compare.dom"
check "comparison: the screenshot was taken" test -s "$artifacts/compare.png"

[ $failures -eq 0 ]
