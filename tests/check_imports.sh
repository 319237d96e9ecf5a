#!/usr/bin/env bash
# Fails when a program imports a library that a plain Windows installation does not have.
set -euo pipefail
system='^(KERNEL32|USER32|GDI32|ADVAPI32|SHELL32|ole32|OLEAUT32|COMCTL32|COMDLG32|WINMM|d3d9|msvcrt|api-ms-win-[a-z0-9-]+)\.dll$'
status=0
for program in "$@"; do
  imports=$(i686-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p')
  [ -n "$imports" ] || { echo "$program: no import table found"; status=1; continue; }
  while read -r dll; do
    if ! printf '%s\n' "$dll" | grep -qiE "$system"; then
      echo "$program imports $dll, which is not a system library"
      status=1
    fi
  done <<< "$imports"
  echo "$(basename "$program"): $(echo $imports)"
done
exit $status
