#!/usr/bin/env bash
# capscout-fleet add on generated fleets beside what merely reading the same files costs, in one
# run, on both stores:
#   add_rate_bench.sh ROOT [MACHINES...]   (default: 1000 10000 100000)
# Each size is generated whole into a temporary folder first (some 8 KB a report, 2 GB of disk at
# 100 000 machines); then each row below runs on those files, each add into an empty store:
#   cat                  the files merely read (xargs cat)
#   parse                read and parsed by capscout-report summary (many files to a process)
#   SQLite import        SQLite inserting the add's final rows itself in one transaction (.read of its dump)
#   SQLite, 1 adder      one capscout-fleet add STORE FOLDER on its default pool of readers
#   ... --jobs 1         the same with one reading thread
#   ... 2 cores          the same held to two cores (taskset -c 0,1)
#   SQLite, 8 adders     eight adds at once, each given every eighth machine folder
#   PostgreSQL, ...      the same on a throwaway cluster of its own (default durability)
#   1 process a report   the first 200 reports added one capscout-fleet process each
# With BEFORE=PATH (a capscout-fleet built from an earlier commit) the earlier program's one
# adder runs beside today's, on all cores and on two, so both are measured in one run.
set -euo pipefail

root=$1
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(1000 10000 100000)
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
bench=$root/build/bench
fleet=$bench/fleet/capscout-fleet
reader=$bench/report_reader/capscout-report
generate=$bench/benchmarks/fleet_generate
before=${BEFORE:-}
adders=8
cores=$(nproc)

# shellcheck source=throwaway_cluster.sh
source "$here/throwaway_cluster.sh"
work=$(mktemp -d)
trap 'cluster_stop; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
cluster_start "$work"

now() { date +%s.%N; }
seconds_since() { awk -v a="$(now)" -v b="$1" 'BEGIN { printf "%.6f", a - b }'; }
timed() {  # the seconds a command takes, its output thrown away; a failure stops the benchmark
  local start
  start=$(now)
  "$@" >/dev/null 2>"$work/errors" || { echo "add_rate_bench: failed: $*" >&2; tail -3 "$work/errors" >&2; exit 1; }
  seconds_since "$start"
}

# add_at_once PROGRAM STORE N: N adds at once, each given every N-th machine folder of the fleet.
add_at_once() {
  local program=$1 store=$2 n=$3 k i pids=() status=0
  for ((k = 0; k < n; ++k)); do
    local mine=()
    for ((i = k; i < ${#machine_folders[@]}; i += n)); do mine+=("${machine_folders[i]}"); done
    "$program" add "$store" "${mine[@]}" >/dev/null 2>&1 &
    pids+=($!)
  done
  for k in "${pids[@]}"; do wait "$k" || status=1; done
  return $status
}

one_process_each() {  # one_process_each STORE: the first reports, one process each
  head -n "$one_by_one" "$work/files" | while read -r file; do "$fleet" add "$1" "$file" >/dev/null 2>&1; done
}

fresh() {  # fresh sqlite|postgresql: an empty store's name (each call its own, in a subshell too)
  local name
  name=store_$(date +%s%N)
  if [ "$1" = sqlite ]; then echo "$work/$name.db"; else cluster_database "$name"; fi
}

row() {  # row WHAT SECONDS REPORTS: x of cat is per report, so that rows of fewer reports compare
  awk -v w="$1" -v s="$2" -v r="$3" -v c="$cat_s" -v all="$reports" \
    'BEGIN { printf "%-36s %9.2f %11.0f %9.2f\n", w, s, r / s, (s / r) / (c / all) }'
}

for machines in "${sizes[@]}"; do
  folder=$work/fleet-$machines
  "$generate" "$folder" 0 "$machines"
  find "$folder" -name DeviceDump.txt | sort >"$work/files"
  mapfile -t machine_folders < <(find "$folder" -mindepth 1 -maxdepth 1 | sort)
  reports=$(wc -l <"$work/files")
  one_by_one=$((reports < 200 ? reports : 200))
  megabytes=$(xargs -a "$work/files" cat | wc -c | awk '{ printf "%.0f", $1 / 1e6 }')
  printf '\n%d machines, %d reports, %s MB; %d cores\n' "$machines" "$reports" "$megabytes" "$cores"
  printf '%-36s %9s %11s %9s\n' what seconds 'reports/s' 'x of cat'
  cat_s=$(timed xargs -a "$work/files" cat)
  row cat "$cat_s" "$reports"
  row "parse (capscout-report summary)" "$(timed xargs -a "$work/files" "$reader" summary)" "$reports"
  sqlite=$(fresh sqlite)
  add_s=$(timed "$fleet" add "$sqlite" "$folder")
  # The same final rows, inserted by SQLite itself in one transaction.
  sqlite3 "$sqlite" .dump >"$work/rows.sql"
  row "SQLite import of the rows (sqlite3)" "$(timed sqlite3 "$work/plain.db" ".read $work/rows.sql")" "$reports"
  rm -f "$work/plain.db" "$work/rows.sql"
  row "SQLite, 1 adder" "$add_s" "$reports"
  row "SQLite, 1 adder, --jobs 1" "$(timed "$fleet" add --jobs 1 "$(fresh sqlite)" "$folder")" "$reports"
  row "SQLite, 1 adder, 2 cores" "$(timed taskset -c 0,1 "$fleet" add "$(fresh sqlite)" "$folder")" "$reports"
  if [ -n "$before" ]; then
    row "SQLite, 1 adder, before" "$(timed "$before" add "$(fresh sqlite)" "$folder")" "$reports"
    row "SQLite, 1 adder, before, 2 cores" "$(timed taskset -c 0,1 "$before" add "$(fresh sqlite)" "$folder")" "$reports"
  fi
  row "SQLite, $adders adders" "$(timed add_at_once "$fleet" "$(fresh sqlite)" $adders)" "$reports"
  row "PostgreSQL, 1 adder" "$(timed "$fleet" add "$(fresh postgresql)" "$folder")" "$reports"
  row "PostgreSQL, $adders adders" "$(timed add_at_once "$fleet" "$(fresh postgresql)" $adders)" "$reports"
  row "SQLite, 1 process a report" "$(timed one_process_each "$(fresh sqlite)")" "$one_by_one"
  row "PostgreSQL, 1 process a report" "$(timed one_process_each "$(fresh postgresql)")" "$one_by_one"
  rm -rf "$folder" "$work"/store_*.db*
  "$cluster_bin/psql" -qAtX -h "$cluster_dir" -U postgres -d postgres \
    -c "SELECT 'DROP DATABASE ' || datname || ';' FROM pg_database WHERE datname LIKE 'store_%'" |
    "$cluster_bin/psql" -qX -h "$cluster_dir" -U postgres -d postgres >/dev/null
done
echo
echo "reports/s: reports added a second (the one-process rows: of the first 200 reports, or all when fewer);"
echo "x of cat: the row's time a report over merely reading the same files"
