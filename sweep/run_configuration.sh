#!/usr/bin/env bash
# One configuration of a sweep, run inside its own Wine session (scripts/wine-session):
#   run_configuration.sh DIR SECONDS CAPSCOUT RUN_TO_BOX WINE_VERSION [KIND:KEY=VALUE ...]
# sets the configuration's registry values in the session's prefix, runs Capscout in DIR with
# its environment, acknowledges the final message, and leaves in DIR: DeviceDump.txt,
# message.txt, exit-code, seconds, runtime.txt (the Wine, the OpenGL Wine's Direct3D ran on,
# the date and the settings), and failure (why there is no result) when it failed.
set -uo pipefail

dir=$1 limit=$2 capscout=$3 run_to_box=$4 wine_version=$5
shift 5
cd "$dir" || exit 1
rm -f DeviceDump.txt message.txt exit-code seconds failure box.txt runtime.txt trace.log

fail() { echo "$*" >failure; exit 0; }

# capscout-sweep plan has checked every key; they are checked again where they are handed to
# programs, so that nothing of a setting can ever become an option.
identifier='^[A-Za-z_][A-Za-z0-9_]*$'
config=() environment=()
for setting in "$@"; do
  kind=${setting%%:*} pair=${setting#*:}
  key=${pair%%=*} value=${pair#*=}
  case $kind in
    registry)
      [[ $key =~ ^[A-Za-z0-9][A-Za-z0-9._-]*$ ]] || fail "'$key' is not a registry value name"
      if [[ $value == dword:* ]]; then type=REG_DWORD value=${value#dword:}; else type=REG_SZ; fi
      timeout 60 wine reg add 'HKCU\Software\Wine\Direct3D' /v "$key" /t "$type" /d "$value" /f \
        </dev/null >/dev/null 2>&1 || fail "the registry value $key=$value could not be set"
      ;;
    config)
      [[ $key =~ $identifier && $value != *,* ]] || fail "'$pair' is not a WINE_D3D_CONFIG option"
      config+=("$key=$value")
      ;;
    env)
      [[ $key =~ $identifier ]] || fail "'$key' is not an environment variable name"
      environment+=("$key=$value")
      ;;
    *) fail "unknown setting $setting" ;;
  esac
done
if [ ${#config[@]} -gt 0 ]; then
  environment+=("WINE_D3D_CONFIG=$(IFS=,; echo "${config[*]}")")
fi

# Capscout with the configuration's environment. Wine's Direct3D traces the OpenGL it opens
# (a few hundred kilobytes, no measurable time); a configuration's own WINEDEBUG comes after.
# The settings are handed over by env after its '--' (every key checked above), not exported
# by this shell, whose own variables (RANDOM, SECONDS, UID, SHELLOPTS...) would keep their
# own values.
run_capscout() {
  export WINEDEBUG=-all,+d3d
  exec env -- "${environment[@]}" timeout "$limit" wine "$run_to_box" "$capscout" Capscout
}
start=$(date +%s.%N)
(run_capscout) </dev/null >box.txt 2>trace.log
status=$?
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f\n", e - s }' >seconds

gl() {
  local text none="(none: the runtime opened no OpenGL)"
  text=$(sed -n "s/.*:wined3d_adapter_init_gl_caps $1: \"\(.*\)\"\.\$/\1/p" trace.log | head -n 1)
  echo "${text:-$none}"
}
{
  echo "wine: $wine_version"
  echo "opengl renderer: $(gl GL_RENDERER)"
  echo "opengl version: $(gl GL_VERSION)"
  echo "date: $(date -u +%Y-%m-%dT%H:%M:%SZ)"
  for setting in "$@"; do echo "setting: $setting"; done
} >runtime.txt
grep -v -e ':trace:' -e ':fixme:' -e ':warn:' trace.log >wine.log
rm -f trace.log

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
