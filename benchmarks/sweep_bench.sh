#!/usr/bin/env bash
# The sweep's wall-clock time: the default sweep file N at a time, the same configurations one
# after another, and one configuration alone, in one run on this machine.
#   sweep_bench.sh ROOT
set -euo pipefail

root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export CAPSCOUT_SWEEP_BUILT=1
file=$root/sweep/default.sweep
# The plan has a line per configuration, its fields in sweep-file order.
plan=$("$root/build/native/sweep/capscout-sweep" plan "$file")
head -n 1 <<<"$plan" | tr '\t' ' ' >"$work/one.sweep"
configurations=$(wc -l <<<"$plan")

timed() {  # timed JOBS SWEEP_FILE: seconds of one sweep
  local start end
  start=$(date +%s.%N)
  "$root/scripts/sweep" --jobs "$1" --out "$work/out" "$2" >/dev/null 2>&1
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", e - s }'
}
cores=$(nproc)
"$root/scripts/sweep" --out "$work/out" "$work/one.sweep" >/dev/null 2>&1  # boots the prefix
parallel=$(timed "$cores" "$file")
sequential=$(timed 1 "$file")
single=$(timed 1 "$work/one.sweep")
echo "| run | configurations | seconds |"
echo "|---|---|---|"
echo "| default sweep, $cores at a time | $configurations | $parallel |"
echo "| default sweep, one at a time | $configurations | $sequential |"
echo "| one configuration | 1 | $single |"
awk -v p="$parallel" -v s="$sequential" -v o="$single" \
  'BEGIN { printf "\none at a time / %s: %.1fx; the whole sweep / one configuration: %.2fx\n", "N at a time", s / p, p / o }'
