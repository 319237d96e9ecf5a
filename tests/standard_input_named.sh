#!/usr/bin/env bash
# A report read from standard input ('-') is named "(standard input)" in the messages about
# its lines, by the reader and by the fleet.
#   standard_input_named.sh READER FLEET
set -uo pipefail

reader=$1 fleet=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
report=$'PC\n\nAdapter#0  \'Card\'  card.dll  "DISPLAY1"\n\n#0  Vertex: x\n'
expected='(standard input):5: expected a vertex shader major version (0 to 255)'

"$reader" summary - <<<"$report" >/dev/null 2>"$work/reader.err"
"$fleet" add "$work/store.db" - <<<"$report" >/dev/null 2>"$work/fleet.err"
status=0
grep -qxF "capscout-report: $expected" "$work/reader.err" || { echo "reader:"; cat "$work/reader.err"; status=1; }
grep -qxF "capscout-fleet: $expected" "$work/fleet.err" || { echo "fleet:"; cat "$work/fleet.err"; status=1; }
exit $status
