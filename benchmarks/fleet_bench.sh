#!/usr/bin/env bash
# The fleet store on a generated fleet of 1 000, 10 000 and 100 000 machines: reports added per
# second, the store's size, and the time of coverage with a few requirements, beside the loop a
# user would write without it (capscout-report check over every report file).
#   fleet_bench.sh ROOT [MACHINES...]   (default: 1000 10000 100000)
# The reports are written, added and checked 2 000 machines at a time, so no more than about
# 40 MB of them are on disk at once.
set -euo pipefail

root=$1
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000)
bench=$root/build/bench
fleet=$bench/fleet/capscout-fleet
reader=$bench/report_reader/capscout-report
generate=$bench/benchmarks/fleet_generate
requirements=('vs>=2.0' 'ps>=2.0' 'type=HAL' 'backbuffer=A8R8G8B8')
batch=2000

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM  # so that an interrupted run cleans up too

now() { date +%s.%N; }
seconds_since() { awk -v a="$(now)" -v b="$1" 'BEGIN { printf "%.6f", a - b }'; }
sum() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.6f", a + b }'; }

printf '%-9s %8s %9s %8s %10s %9s %11s %10s %12s %9s\n' machines reports profiles 'add s' reports/s \
  'store MB' 'bytes/rep' 'coverage s' 'check loop s' ratio
for machines in "${sizes[@]}"; do
  store=$work/fleet-$machines.db
  reports=0 add=0 loop=0
  for ((first = 0; first < machines; first += batch)); do
    count=$((machines - first < batch ? machines - first : batch))
    "$generate" "$work/batch" "$first" "$count"
    mapfile -t files < <(find "$work/batch" -name DeviceDump.txt | sort)
    reports=$((reports + ${#files[@]}))
    start=$(now)
    "$fleet" add "$store" "$work/batch" >/dev/null
    add=$(sum "$add" "$(seconds_since "$start")")
    start=$(now)
    for file in "${files[@]}"; do "$reader" check "$file" "${requirements[@]}" >/dev/null || true; done
    loop=$(sum "$loop" "$(seconds_since "$start")")
    rm -rf "$work/batch"
  done
  # The median of five runs of the command as a user runs it.
  times=()
  for run in 1 2 3 4 5; do
    start=$(now)
    "$fleet" coverage "$store" "${requirements[@]}" >/dev/null || true
    times+=("$(seconds_since "$start")")
  done
  coverage=$(printf '%s\n' "${times[@]}" | sort -g | sed -n 3p)
  profiles=$("$fleet" coverage --json "$store" | sed -n 's/^  "profiles": \([0-9]*\),$/\1/p')
  size=$(stat -c %s "$store")
  awk -v m="$machines" -v r="$reports" -v p="$profiles" -v add="$add" -v size="$size" \
      -v cov="$coverage" -v loop="$loop" 'BEGIN {
    printf "%-9s %8d %9d %8.2f %10.0f %9.1f %11.0f %10.4f %12.1f %9.0f\n", m, r, p, add, r / add,
           size / 1048576, size / r, cov, loop, loop / cov }'
done
