#!/usr/bin/env bash
# capscout-report on real reports: Capscout runs on Wine's Direct3D 9 twice, once as it comes and
# once with vertex shaders held to model 1, and both builds of the reader read the reports.
#   reader_e2e.sh RUN_TO_BOX CAPSCOUT WINDOWS_READER NATIVE_READER
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../e2e_check.sh"

run_to_box=$1 capscout=$2 windows_reader=$3 native_reader=$4
[ -x "$native_reader" ] || { echo "the native reader $native_reader is not built (cmake --build --preset native)"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
to_windows() { printf 'Z:%s' "$1" | tr / '\\'; }


capture() {  # capture FOLDER [VAR=VALUE...]: Capscout in FOLDER with the given environment
  local folder=$work/$1; shift
  mkdir -p "$folder"
  (cd "$folder" && env "$@" wine "$run_to_box" "$(to_windows "$capscout")" Capscout >box.txt)
}
capture default
capture vs1 WINE_D3D_CONFIG=MaxShaderModelVS=1
cd "$work"
a=default/DeviceDump.txt b=vs1/DeviceDump.txt

# Both builds write the same bytes, from a file and from standard input.
for command in summary json; do
  "$native_reader" $command $a >native.$command
  wine "$windows_reader" $command $a >windows.$command
  check "$command: both builds agree" cmp -s native.$command windows.$command
done
"$native_reader" summary - <$a >stdin.summary
check "summary of standard input" cmp -s native.summary stdin.summary

# A name outside the ANSI code page opens, as a report and as -o's file, in the Windows build.
cp $a ПК.txt
wine "$windows_reader" summary ПК.txt >windows.named-summary
check "summary of a report named ПК.txt" cmp -s native.summary windows.named-summary
wine "$windows_reader" json ПК.txt -o отчёт.json
check "json -o отчёт.json" cmp -s native.json отчёт.json

# A full disk is a failure, said on standard error, in both builds.
for reader in "$native_reader" "wine $windows_reader"; do
  for command in "summary $a" "json $a" "compare $a $b" --help; do
    set +e
    $reader $command >/dev/full 2>full.err; status=$?
    set -e
    check "$reader $command >/dev/full exits 2 and says why" \
      bash -c "[ $status = 2 ] && grep -q 'standard output: No space left on device' full.err"
  done
done

# The summary's figures are the report's own.
lines=$(grep -c '^#' $a)
counted=$(sed -n 's/^Adapter [0-9]*, [A-Z0-9x]*: \([0-9]*\) candidates\?$/\1/p' native.summary | awk '{ s += $1 } END { print s + 0 }')
check "the summary counts the report's $lines candidate lines" [ "$lines" = "$counted" ]
shaders=$(sed -n 's/^#[0-9]*  Vertex: \([0-9.]*\) .*/\1/p' $a | sort -u)
check "the summary shows vertex shader $shaders" grep -q "^  vertex shader            $shaders\$" native.summary
check "json holds every candidate" [ "$(grep -c '"vertexProcessingWords"' native.json)" = "$lines" ]

# The report saved again as an editor or a shell would save it reads as the report it holds, in
# both builds: UTF-8 with a mark, UTF-16 of either byte order with its mark (converted by
# iconv), every line with blanks at its end (one note). UTF-16 without its mark is told, once.
{ printf '\xef\xbb\xbf'; cat $a; } >utf8-mark.txt
{ printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE $a; } >utf16le-mark.txt
{ printf '\xfe\xff'; iconv -f UTF-8 -t UTF-16BE $a; } >utf16be-mark.txt
iconv -f UTF-8 -t UTF-16LE $a >utf16le.txt
sed 's/\r$/ \t \r/' $a >blanks.txt
grep -v '"encoding"' native.json >native.json-body
for reader in "$native_reader" "wine $windows_reader"; do
  for saved in utf8-mark:"UTF-8 with mark" utf16le-mark:UTF-16LE utf16be-mark:UTF-16BE; do
    file=${saved%%:*}.txt encoding=${saved#*:}
    set +e
    $reader json $file >saved.json 2>saved.err; json_status=$?
    $reader summary $file >saved.summary 2>>saved.err; summary_status=$?
    set -e
    check "$reader: $file reads cleanly" bash -c "[ $json_status$summary_status = 00 ] && [ ! -s saved.err ]"
    check "$reader: $file's json says $encoding" grep -q "^  \"encoding\": \"$encoding\",\$" saved.json
    check "$reader: $file's json is the report's" bash -c "grep -v '\"encoding\"' saved.json | cmp -s - native.json-body"
    check "$reader: $file's summary is the report's" cmp -s saved.summary native.summary
  done
  set +e
  $reader summary utf16le.txt >unmarked.out 2>unmarked.err; unmarked_status=$?
  $reader summary blanks.txt >blanks.summary 2>blanks.err; blanks_status=$?
  set -e
  check "$reader: UTF-16 without its mark is no report, said once" bash -c \
    "[ $unmarked_status = 2 ] && [ ! -s unmarked.out ] && [ \$(wc -l <unmarked.err) = 1 ] &&
     grep -q 'utf16le.txt: not a report: this looks like UTF-16 text (little endian) without a byte-order mark' unmarked.err"
  check "$reader: blanks at line ends are read away with one note" bash -c \
    "[ $blanks_status = 0 ] && cmp -s blanks.summary native.summary && [ \$(wc -l <blanks.err) = 1 ] &&
     grep -q 'blanks.txt: $(wc -l <$a) lines end in blanks (the first is line 1); read without them' blanks.err"
done

# The comparison shows the shader change once per device type, and nothing else of the candidates.
set +e
"$native_reader" compare $a $b >native.compare; native_status=$?
wine "$windows_reader" compare $a $b >windows.compare; windows_status=$?
set -e
check "compare exits 1 from both builds" [ "$native_status$windows_status" = 11 ]
check "compare: both builds agree" cmp -s native.compare windows.compare
groups=$(grep -c '^Adapter [0-9]*, ' native.summary)
# The check judges the device types but REF (the reference rasterizer is not a customer's card).
judged_groups=$(grep '^Adapter [0-9]*, ' native.summary | grep -vc ', REF:')
judged=$(grep '^#' $a | grep -vc ' REF ')
check "the shader change shows once for each of $groups device types" \
  [ "$(grep -c '^  vertex shader            3\.0 -> 1\.1$' native.compare)" = "$groups" ]
check "no candidate is only in one report" bash -c "! grep -q 'only in' native.compare"

# The requirement check: the runtime as it comes meets vertex shader 3.0; held to model 1 it
# does not, and every device type says why in the report's terms.
set +e
"$native_reader" check $a 'vs>=3.0' 'ps>=2.0' >default.check; default_status=$?
"$native_reader" check $b 'vs>=3.0' 'ps>=2.0' >vs1.check; vs1_status=$?
wine "$windows_reader" check $b 'vs>=3.0' 'ps>=2.0' >windows.check; windows_check_status=$?
set -e
check "check: the runtime as it comes meets vs>=3.0 ps>=2.0" [ "$default_status" = 0 ]
check "check: every candidate of it meets them" grep -q "^Met: $judged of $judged candidates meet them\.\$" default.check
check "check: its $((lines - judged)) REF candidates are left out, and it says so" \
  grep -q "^Left out: $((lines - judged)) REF candidates (" default.check
check "check: held to vertex shader model 1 it does not, from both builds" [ "$vs1_status$windows_check_status" = 11 ]
check "check: both builds agree" cmp -s vs1.check windows.check
check "check: each of $judged_groups device types judged misses vertex shader 3.0 alone" \
  [ "$(grep -c '^  vertex shader 1\.1, needs 3\.0$' vs1.check)" = "$judged_groups" -a "$(grep -c '^  ' vs1.check)" = "$judged_groups" ]

if [ $failures -ne 0 ]; then
  for f in native.summary native.compare default.check vs1.check; do echo "---- $f"; cat "$f"; done
  exit 1
fi
