# A throwaway PostgreSQL cluster for a benchmark, sourced by the benchmark scripts:
#   source throwaway_cluster.sh; cluster_start WORK; url=$(cluster_database NAME); cluster_stop
# initdb and pg_ctl in WORK/pg, a Unix socket there and no TCP port, as the postgres user when
# run as root, with PostgreSQL's default durability: every commit waits for its WAL to reach the
# disk (only initdb's own files skip the sync).

cluster_bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
cluster_dir=
cluster_as=()

cluster_start() {
  [ -x "$cluster_bin/initdb" ] || { echo "${0##*/}: no PostgreSQL server (scripts/setup installs it)" >&2; return 1; }
  cluster_dir=$1/pg
  mkdir -p "$cluster_dir"
  chmod a+x "$1"  # the server reaches its folder through WORK
  if [ "$(id -u)" -eq 0 ]; then
    chown postgres "$cluster_dir"
    cluster_as=(runuser -u postgres --)
  fi
  "${cluster_as[@]}" "$cluster_bin/initdb" -D "$cluster_dir/data" -U postgres -A trust --no-sync >/dev/null
  "${cluster_as[@]}" "$cluster_bin/pg_ctl" -D "$cluster_dir/data" -l "$cluster_dir/server.log" -w \
    -o "-k $cluster_dir -c listen_addresses= -c max_connections=40" start >/dev/null
}

cluster_stop() {
  [ -n "$cluster_dir" ] || return 0
  "${cluster_as[@]}" "$cluster_bin/pg_ctl" -D "$cluster_dir/data" -m fast -w stop >/dev/null 2>&1 || true
  cluster_dir=
}

# cluster_database NAME: a new database, and its URL on standard output.
cluster_database() {
  "$cluster_bin/psql" -qX -h "$cluster_dir" -U postgres -d postgres -c "CREATE DATABASE $1" >/dev/null
  echo "postgresql:///$1?host=$cluster_dir&user=postgres"
}
