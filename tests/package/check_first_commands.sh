#!/usr/bin/env bash
# The commands a newcomer runs first, run as a newcomer runs them: scripts/capscout into a
# folder that does not exist yet, and scripts/initprobe on a runtime that can be created and on
# one that cannot. Each starts its own Wine session, so this runs outside one.
#   check_first_commands.sh SOURCE_DIR
set -uo pipefail

source=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# The box and exit code lines come from a Windows console, in CRLF: they are read without the CR.
# A report into a new folder two levels down, with a runtime setting.
folder=$work/new/vs1
WINE_D3D_CONFIG=MaxShaderModelVS=1 "$source/scripts/capscout" "$folder" 2>"$work/capscout.err" | tr -d '\r' >"$work/capscout.out"
check "scripts/capscout NEWFOLDER succeeds" [ "${PIPESTATUS[0]}" -eq 0 ]
check "it says it made the folder" grep -qF "made the folder $folder" "$work/capscout.err"
check "the report is in the new folder" [ -s "$folder/DeviceDump.txt" ]
check "it prints the final message and the exit code" \
  bash -c "grep -q '^Could not find any compatible Direct3D' '$work/capscout.out' && grep -qx 'Exit code: 0' '$work/capscout.out'"
check "the runtime setting reached Capscout" grep -q '^#0  Vertex: 1\.1 ' "$folder/DeviceDump.txt"
lines=$(grep -c '^#' "$folder/DeviceDump.txt")
check "it counts the report's $lines candidate lines" grep -qx -- "---- $lines candidate lines ----" "$work/capscout.out"

# A folder that cannot be made is said so plainly, not as a shell error.
touch "$work/file"
"$source/scripts/capscout" "$work/file/report" >/dev/null 2>"$work/bad.err"
check "scripts/capscout into a folder that cannot be made fails" [ $? -ne 0 ]
check "and says why" grep -qF "capscout: cannot make the folder $work/file/report" "$work/bad.err"

"$source/scripts/initprobe" 2>/dev/null | tr -d '\r' >"$work/initprobe.out"
check "scripts/initprobe exits 0 when the runtime can be created" [ "${PIPESTATUS[0]}" -eq 0 ]
check "and prints Initprobe's box and exit code" same "$(cat "$work/initprobe.out")" \
  "$(printf 'Message box "Initprobe":\nDirectX 3D Initialization successful!\nExit code: 0')"

# Without Vulkan here, asking Wine for its Vulkan renderer makes Direct3DCreate9 fail.
WINE_D3D_CONFIG=renderer=vulkan "$source/scripts/initprobe" 2>/dev/null | tr -d '\r' >"$work/initprobe.out"
check "scripts/initprobe exits 1 when the runtime cannot be created" [ "${PIPESTATUS[0]}" -eq 1 ]
check "and prints Initprobe's error box and its exit code -1" same "$(cat "$work/initprobe.out")" \
  "$(printf 'Message box "Initprobe":\nCouldn'"'"'t initialize Direct 3D System!\nExit code: -1')"

finish "first commands"
