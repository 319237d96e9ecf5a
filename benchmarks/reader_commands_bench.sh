#!/usr/bin/env bash
# capscout-report json and csv beside summary and wc -l on one large report, in one run: a
# generated machine's report with its candidate lines written again until it holds about SIZE MB
# (default 1000). MB/s are of the report read; the output goes to /dev/null.
#   reader_commands_bench.sh ROOT [SIZE_MB]
set -euo pipefail

root=$1
size_mb=${2:-1000}
bench=$root/build/bench
reader=$bench/report_reader/capscout-report
generate=$bench/benchmarks/fleet_generate

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

"$generate" "$work/one" 15 1
seed=$(find "$work/one" -name DeviceDump.txt | sort | head -n 1)
header=$(grep -nE $'^\r?$' "$seed" | sed -n 2p | cut -d: -f1)  # the empty line after the adapters (CRLF ends)
report=$work/large.txt
head -n "$header" "$seed" >"$report"
tail -n +"$((header + 1))" "$seed" >"$work/lines"
while [ "$(stat -c %s "$work/lines")" -lt 16000000 ]; do cat "$work/lines" "$work/lines" >"$work/more" && mv "$work/more" "$work/lines"; done
while [ "$(stat -c %s "$report")" -lt $((size_mb * 1000000)) ]; do cat "$work/lines" >>"$report"; done
bytes=$(stat -c %s "$report")

now() { date +%s.%N; }
median3() {  # median of three runs of the command, in seconds
  local times=() run start
  for run in 1 2 3; do
    start=$(now)
    "$@" >/dev/null 2>&1 || true
    times+=("$(awk -v a="$(now)" -v b="$start" 'BEGIN { printf "%.6f", a - b }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n 2p
}
printf 'one report of %.0f MB, median of three runs\n' "$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')"
printf '%-10s %9s %9s %12s\n' command seconds 'MB/s' 'x summary'
summary=$(median3 "$reader" summary "$report")
for command in summary json csv wc; do
  case $command in
    summary) took=$summary ;;
    wc) took=$(median3 wc -l "$report") ;;
    *) took=$(median3 "$reader" $command "$report") ;;
  esac
  awk -v c="$command" -v t="$took" -v b="$bytes" -v s="$summary" \
    'BEGIN { printf "%-10s %9.2f %9.0f %12.2f\n", (c == "wc" ? "wc -l" : c), t, b / 1e6 / t, t / s }'
done
