#!/usr/bin/env bash
# capscout-fleet's page in a real browser: a fleet of reports made here (one machine's adapter
# name would be markup), added to a store, its page rendered by headless Chromium, read back from
# the rendered DOM, and kept as a screenshot.
#   page_e2e.sh FLEET ARTIFACT_DIR
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../e2e_check.sh"
source "$(dirname "${BASH_SOURCE[0]}")/../browser.sh"

fleet=$1 artifacts=$2
browser=$(command -v chromium || command -v chromium-browser) || { echo "chromium is not installed (scripts/setup)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts"
cd "$work"


report() {  # report COMPUTER DESCRIPTION VS PS: a report of one adapter with four candidates
  local line
  printf '%s\r\n\r\n' "$1"
  printf "Adapter#0  '%s'  card.dll  \"\\\\\\\\.\\\\DISPLAY1\"\r\n\r\n" "$2"
  for vp in " _HARDWARE_ " " _SOFTWARE_ "; do
    for bb in "8:8:8:8 ARGB" "8:8:8:8 _RGB"; do
      line="#0  Vertex: $3  Pixel: $4 HAL $vp .MaxStreams:16  .MaxVConst:256 8:8:8:8 _RGB  $bb  2^n:0  sq:0  mm:1  w:8192 h:8192"
      printf '%s\r\n' "$line"
    done
  done
}
# Seven machines: five that meet vs>=2.0, two that miss it (one named as markup would be).
for i in 1 2 3 4 5; do mkdir -p "lab/pc$i"; report "PC$i" "Good Card" 3.0 3.0 >"lab/pc$i/DeviceDump.txt"; done
mkdir -p lab/old lab/bad
report OLD "Old Card" 1.1 1.4 >lab/old/DeviceDump.txt
report BAD "<script>document.title='injected'</script></td><b>bold</b>" 1.1 1.4 >lab/bad/DeviceDump.txt
"$fleet" add store.db lab >/dev/null

status=0
"$fleet" html store.db 'vs>=2.0' -o page.html || status=$?
check "html exits 0 when it wrote the page, though some machines miss the requirements" test "$status" -eq 0

chromium_at 1100,1600 page --dump-dom "file://$work/page.html" >page.dom
chromium_at 1100,1600 page --screenshot="$artifacts/fleet-page.png" "file://$work/page.html" >/dev/null
one_line=$(tr -d '\n' <page.dom)

check "the verdict: 5 of 7 machines meet them" \
  grep -q '<strong class="meeting">5</strong> of 7 machines meet them (71.4%); <strong class="missing">2</strong> miss them.' <<<"$one_line"
check "the meeting bar is 71.4% wide" \
  grep -q '<tr class="meet"><td>meet them</td><td class="count">5</td><td class="share">71.4%</td><td class="bar"><div class="track" role="img" aria-label="71.4%"><div class="fill" style="width: 71.4%"></div>' <<<"$one_line"
check "vs>=2.0 is missed by 2 machines" \
  grep -q '<tr class="miss"><td>vs&gt;=2.0</td><td class="count">2</td><td class="share">28.6%</td>' <<<"$one_line"
check "the machines that miss are listed with what they miss" \
  grep -q '<td class="machine"><span class="name">OLD</span></td><td class="date">[^<]*</td><td>adapter 0 .Old Card. card.dll, HAL: vertex shader 1.1, needs 2.0</td>' <<<"$one_line"
check "the machines that miss are grouped by what they miss, with a count and their names" \
  grep -q '<table id="missing-by-need">.*<tr><td>vs&gt;=2.0</td><td class="count">2</td><td><span class="name">BAD</span>, <span class="name">OLD</span></td></tr>' <<<"$one_line"
check "the machines that meet are listed, folded" \
  grep -q '<details id="meeting-machines-list"><summary>The 5 machines that meet them</summary>' <<<"$one_line"
check "a contents list links every section" \
  grep -q '<nav id="contents">.*<a href="#requirements">.*<a href="#missing-groups">.*<a href="#meeting-machines">' <<<"$one_line"
check "the hostile adapter name is text" \
  grep -q "adapter 0 '&lt;script&gt;document.title='injected'&lt;/script&gt;&lt;/td&gt;&lt;b&gt;bold&lt;/b&gt;' card.dll" <<<"$one_line"
check "no script ran and no markup came from a report" \
  bash -c "! grep -q -e '<script' -e '<b>bold' -e 'injected.*</title>' page.dom && grep -q '<title>Capscout fleet: 7 machines' page.dom"
check "the coverage of vertex shaders: 3.0 for 5 machines" \
  grep -q '<section class="breakdown" id="vertexShader">.*<tr class="meet"><td>3.0</td><td class="count">5</td><td class="share">71.4%</td>' <<<"$one_line"
check "nothing is fetched: no link, image or frame" \
  bash -c "! grep -q -e '<link' -e '<img' -e '<iframe' -e 'src=' page.dom"
check "the screenshot was taken" test -s "$artifacts/fleet-page.png"

[ $failures -eq 0 ]
