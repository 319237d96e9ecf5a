#!/usr/bin/env bash
# One configuration of a sweep, run inside its own Wine session (scripts/wine-session):
#   run_configuration.sh DIR SECONDS CAPSCOUT RUN_TO_BOX [KIND:KEY=VALUE ...]
# sets the configuration's registry values in the session's prefix, runs Capscout in DIR with
# its environment, acknowledges the final message, and leaves in DIR: DeviceDump.txt,
# message.txt, exit-code, seconds, and failure (why there is no result) when it failed.
set -uo pipefail

dir=$1 limit=$2 capscout=$3 run_to_box=$4
shift 4
cd "$dir" || exit 1
rm -f DeviceDump.txt message.txt exit-code seconds failure box.txt

fail() { echo "$*" >failure; exit 0; }

config=() environment=()
for setting in "$@"; do
  kind=${setting%%:*} pair=${setting#*:}
  key=${pair%%=*} value=${pair#*=}
  case $kind in
    registry)
      if [[ $value == dword:* ]]; then type=REG_DWORD value=${value#dword:}; else type=REG_SZ; fi
      timeout 60 wine reg add 'HKCU\Software\Wine\Direct3D' /v "$key" /t "$type" /d "$value" /f \
        </dev/null >/dev/null 2>&1 || fail "the registry value $key=$value could not be set"
      ;;
    config) config+=("$key=$value") ;;
    env) environment+=("$key=$value") ;;
    *) fail "unknown setting $setting" ;;
  esac
done
if [ ${#config[@]} -gt 0 ]; then
  environment+=("WINE_D3D_CONFIG=$(IFS=,; echo "${config[*]}")")
fi

start=$(date +%s.%N)
timeout "$limit" env "${environment[@]}" wine "$run_to_box" "$capscout" Capscout \
  </dev/null >box.txt 2>wine.log
status=$?
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f\n", e - s }' >seconds

[ $status -ne 124 ] || fail "no final message within $limit seconds"
grep -q '^Message box ' box.txt || fail "no final message (run_to_box ended with status $status)"
# The message is everything between the caption line and the exit code line; the console's
# line ends become the platform's own.
tr -d '\r' <box.txt >box.lf
sed -n '2,$p' box.lf | sed '$d' >message.txt
sed -n 's/^Exit code: //p' box.lf >exit-code
rm -f box.lf
[ -f DeviceDump.txt ] || fail "no report was written"
exit 0
