#!/usr/bin/env bash
# capscout-fleet and its parts: a file store's commands never load libpq, nor the service's HTTP
# server; a server location loads the store's part beside the program (libpq then answers for the
# server); `serve` runs the service's program beside it; a program without its parts says so.
#   server_part.sh CAPSCOUT_FLEET REPORT
set -uo pipefail

fleet=$1 report=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/../e2e_check.sh"

# The loader's own account of what it loads (LD_DEBUG=libs) goes to standard error.
LD_DEBUG=libs "$fleet" add "$work/fleet.db" "$report" >"$work/add.out" 2>"$work/add.err"
check "a file store's add succeeds" [ $? -eq 0 ]
check "and loads neither libpq nor the server part" bash -c "! grep -q 'libpq\|capscout-fleet-postgres' '$work/add.err'"
check "nor the HTTP server and its TLS" bash -c "! grep -q 'libmicrohttpd\|libgnutls' '$work/add.err'"
LD_DEBUG=libs "$fleet" list "$work/fleet.db" >/dev/null 2>"$work/list.err"
check "a file store's query loads no libpq either" bash -c "! grep -q 'libpq\|libmicrohttpd' '$work/list.err'"

# serve is the service's own program, run in the command's place with its arguments.
"$fleet" serve --help >"$work/serve.out" 2>&1
check "serve --help answers (exit 0)" [ $? -eq 0 ]
check "with the service's usage" grep -q '^Usage: capscout-fleet serve ' "$work/serve.out"
"$fleet" serve --help >/dev/full 2>"$work/full.err"
check "serve --help onto a full device is trouble (exit 2)" [ $? -eq 2 ]
check "and says why" grep -q '^capscout-fleet serve: standard output: No space left on device' "$work/full.err"
"$fleet" serve "$work/fleet.db" --listen nowhere >/dev/null 2>"$work/serve.err"
check "serve's own trouble is its exit status (2)" [ $? -eq 2 ]
check "and its message" grep -q '^capscout-fleet serve: ' "$work/serve.err"

# No server listens on a socket in a folder that does not exist: libpq's own refusal tells that
# the part and libpq were loaded.
nowhere="postgresql:///fleet?host=$work/no-such-folder"
LD_DEBUG=libs "$fleet" list "$nowhere" >/dev/null 2>"$work/server.err"
status=$?
check "a server location is trouble when no server answers (exit 2)" [ $status -eq 2 ]
check "it loads the part and libpq" bash -c "grep -q 'capscout-fleet-postgres.so' '$work/server.err' && grep -q 'libpq' '$work/server.err'"
check "and libpq tells why it cannot connect" grep -q "^capscout-fleet: $nowhere: cannot connect: " "$work/server.err"

mkdir "$work/alone"
cp "$fleet" "$work/alone/"
"$work/alone/$(basename "$fleet")" list "$nowhere" >/dev/null 2>"$work/alone.err"
check "a program without its part: exit 2" [ $? -eq 2 ]
check "and it says that the part is missing" \
  grep -qx "capscout-fleet: $nowhere: a server store cannot be opened: capscout-fleet-postgres.so is not installed beside the program" "$work/alone.err"
"$work/alone/$(basename "$fleet")" list "$work/fleet.db" >/dev/null 2>&1
check "while its file stores still work" [ $? -eq 0 ]
"$work/alone/$(basename "$fleet")" serve "$work/fleet.db" >/dev/null 2>"$work/alone-serve.err"
check "a program without its service: serve is exit 2" [ $? -eq 2 ]
check "and says that the service is missing" \
  grep -qx "capscout-fleet: serve: capscout-fleet-serve is not installed beside the program" "$work/alone-serve.err"

[ $failures -eq 0 ] || { echo "$failures checks failed"; exit 1; }
