#!/usr/bin/env bash
# capscout-fleet add on generated fleets beside what reading the same files costs, in one run:
# merely reading them (cat), reading and parsing them (capscout-report summary), adding them on
# one thread and on the default pool (--jobs), a plain SQLite import of the rows the add made,
# and one process per report as a script adding reports one by one runs it.
#   add_rate_bench.sh ROOT [MACHINES...]   (default: 1000 10000)
# Each size is generated whole into a temporary folder first (some 10 KB a report).
set -euo pipefail

root=$1
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000)
bench=$root/build/bench
fleet=$bench/fleet/capscout-fleet
reader=$bench/report_reader/capscout-report
generate=$bench/benchmarks/fleet_generate
one_by_one=200  # reports added one process each

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

now() { date +%s.%N; }
seconds_since() { awk -v a="$(now)" -v b="$1" 'BEGIN { printf "%.6f", a - b }'; }
timed() { local start; start=$(now); "$@" >/dev/null 2>&1 || true; seconds_since "$start"; }

printf '%-9s %8s %7s %8s %9s %9s %9s %8s %10s %10s %9s\n' machines reports 'cat s' 'parse s' \
  'add -j1 s' 'add s' 'import s' 'rep/s' 'x of cat' '1/process' 'batch x'
for machines in "${sizes[@]}"; do
  folder=$work/fleet-$machines
  "$generate" "$folder" 0 "$machines"
  find "$folder" -name DeviceDump.txt | sort >"$work/files"
  reports=$(wc -l <"$work/files")
  cat_s=$(timed xargs -a "$work/files" cat)
  parse_s=$(timed xargs -a "$work/files" "$reader" summary)
  rm -f "$work/one.db"*
  one_s=$(timed "$fleet" add --jobs 1 "$work/one.db" "$folder")
  rm -f "$work/pool.db"*
  add_s=$(timed "$fleet" add "$work/pool.db" "$folder")
  # The same final rows, inserted by SQLite itself in one transaction.
  sqlite3 "$work/pool.db" .dump >"$work/rows.sql"
  rm -f "$work/plain.db"
  import_s=$(timed sqlite3 "$work/plain.db" ".read $work/rows.sql")
  rm -f "$work/single.db"*
  start=$(now)
  head -n "$one_by_one" "$work/files" | while read -r file; do "$fleet" add "$work/single.db" "$file" >/dev/null 2>&1; done
  single_s=$(seconds_since "$start")
  awk -v m="$machines" -v r="$reports" -v c="$cat_s" -v p="$parse_s" -v o="$one_s" -v a="$add_s" \
      -v i="$import_s" -v s="$single_s" -v n="$one_by_one" 'BEGIN {
    printf "%-9d %8d %7.2f %8.2f %9.2f %9.2f %9.2f %8.0f %10.1f %10.0f %9.0f\n", m, r, c, p, o, a, i,
           r / a, a / c, n / s, (r / a) / (n / s) }'
  rm -rf "$folder"
done
echo "rep/s: reports added a second by the pool; x of cat: the add's time over merely reading the files;"
echo "1/process: reports a second, one capscout-fleet process each; batch x: how many times faster one batch is"
