#!/usr/bin/env bash
# The fleet store on a PostgreSQL server beside the SQLite file, in one run: reports added per
# second by one adder and by eight at once, then the time of coverage with a few requirements at
# 10 000 and 100 000 machines (the generated fleet of fleet_bench.sh).
#   fleet_server_bench.sh ROOT [MACHINES...]   (default: 10000 100000)
# The server is a throwaway cluster of its own (initdb and pg_ctl in a temporary folder, a Unix
# socket there, no TCP port; as the postgres user when run as root), with PostgreSQL's default
# durability: every commit waits for its WAL to reach the disk. It is stopped and removed at the
# end. Reports are written 2 000 machines at a time, so that no more than about 40 MB are on disk
# at once. With BEFORE=PATH (a capscout-fleet built from an earlier commit, its server part beside
# it) the earlier program's coverage is timed beside today's on the same stores, and its adding
# rates on the server measured beside today's, in the same run.
set -euo pipefail

root=$1
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000)
bench=$root/build/bench
fleet=$bench/fleet/capscout-fleet
generate=$bench/benchmarks/fleet_generate
requirements=('vs>=2.0' 'ps>=2.0' 'type=HAL' 'backbuffer=A8R8G8B8')
batch=2000
adders=8
before=${BEFORE:-}
[ -z "$before" ] || [ -x "$before" ] || { echo "fleet_server_bench: BEFORE=$before is not a program" >&2; exit 1; }

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=throwaway_cluster.sh
source "$here/throwaway_cluster.sh"
work=$(mktemp -d)
trap 'cluster_stop; rm -rf "$work"' EXIT
cluster_start "$work"
database() { cluster_database "$@"; }

now() { date +%s.%N; }
seconds_since() { awk -v a="$(now)" -v b="$1" 'BEGIN { printf "%.6f", a - b }'; }

# add_at_once STORE N FOLDER [PROGRAM]: N adders at once, each given every N-th machine of FOLDER.
add_at_once() {
  local store=$1 n=$2 folder=$3 program=${4:-$fleet} k i
  local -a folders
  mapfile -t folders < <(find "$folder" -mindepth 1 -maxdepth 1 | sort)
  for ((k = 0; k < n; ++k)); do
    local mine=()
    for ((i = k; i < ${#folders[@]}; i += n)); do mine+=("${folders[i]}"); done
    "$program" add "$store" "${mine[@]}" >/dev/null 2>&1 &
  done
  wait
}

# The adding rates, on one batch into fresh stores (a smaller one when the fleets are smaller).
rate_machines=$((sizes[0] < batch ? sizes[0] : batch))
"$generate" "$work/batch" 0 "$rate_machines"
reports=$(find "$work/batch" -name DeviceDump.txt | wc -l)
printf 'adding %d reports of %d machines into an empty store\n' "$reports" "$rate_machines"
printf '%-11s %-7s %7s %9s %10s %12s\n' store build adders seconds reports/s 'x one adder'
for kind in SQLite PostgreSQL; do
  builds=(this)
  [ $kind = PostgreSQL ] && [ -n "$before" ] && builds=(before this)
  for build in "${builds[@]}"; do
    program=$fleet
    [ $build = before ] && program=$before
    one=0
    for n in 1 $adders; do
      if [ $kind = SQLite ]; then store=$work/rate-$n.db; else store=$(database "rate_${build}_$n"); fi
      start=$(now)
      add_at_once "$store" $n "$work/batch" "$program"
      took=$(seconds_since "$start")
      [ $n = 1 ] && one=$took
      awk -v k=$kind -v b=$build -v n=$n -v s="$took" -v r="$reports" -v one="$one" \
        'BEGIN { printf "%-11s %-7s %7d %9.2f %10.0f %12.2f\n", k, b, n, s, r / s, one / s }'
    done
  done
done
rm -rf "$work/batch"

# Coverage as the fleets grow: SQLite filled by one adder, the server by eight.
sqlite=$work/fleet.db
server=$(database fleet)
printf '\ncoverage with %s, median of five runs\n' "${requirements[*]}"
if [ -n "$before" ]; then
  printf '%-9s %8s %10s %10s %14s %10s\n' machines reports 'SQLite s' 'before s' 'PostgreSQL s' 'before s'
else
  printf '%-9s %8s %10s %14s\n' machines reports 'SQLite s' 'PostgreSQL s'
fi
added=0 reports=0
median_coverage() {  # median_coverage PROGRAM STORE
  local times=() run start
  for run in 1 2 3 4 5; do
    start=$(now)
    "$1" coverage "$2" "${requirements[@]}" >/dev/null || true
    times+=("$(seconds_since "$start")")
  done
  printf '%s\n' "${times[@]}" | sort -g | sed -n 3p
}
for machines in "${sizes[@]}"; do
  while [ $added -lt "$machines" ]; do
    count=$((machines - added < batch ? machines - added : batch))
    "$generate" "$work/batch" "$added" "$count"
    reports=$((reports + $(find "$work/batch" -name DeviceDump.txt | wc -l)))
    "$fleet" add "$sqlite" "$work/batch" >/dev/null 2>&1
    add_at_once "$server" $adders "$work/batch"
    rm -rf "$work/batch"
    added=$((added + count))
  done
  if [ -n "$before" ]; then
    printf '%-9d %8d %10.4f %10.4f %14.4f %10.4f\n' "$machines" "$reports" "$(median_coverage "$fleet" "$sqlite")" \
      "$(median_coverage "$before" "$sqlite")" "$(median_coverage "$fleet" "$server")" "$(median_coverage "$before" "$server")"
  else
    printf '%-9d %8d %10.4f %14.4f\n' "$machines" "$reports" "$(median_coverage "$fleet" "$sqlite")" \
      "$(median_coverage "$fleet" "$server")"
  fi
done
