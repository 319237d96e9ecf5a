#!/usr/bin/env bash
# Fails when a layer of the reports includes what lies above or beside it: the report's
# language includes only itself, and no reader includes the shell, the enumeration, the platform
# or the writer.
#   check_layers.sh SOURCE_DIR
set -euo pipefail
cd "$1"

writer='shell enumeration platform report_tool probe'
readers='report_reader requirements sweep fleet service'
# folder: the project folders it must not include
rules=(
  "report_language: $writer $readers"
  "report_reader: $writer"
  "requirements: $writer"
  "sweep: $writer"
  "fleet: $writer"
  "service: $writer"
)

status=0
for rule in "${rules[@]}"; do
  folder=${rule%%:*}
  [ -d "$folder" ] || continue
  for forbidden in ${rule#*:}; do
    if found=$(grep -rnE "^\s*#\s*include\s+\"$forbidden/" "$folder" --include='*.h' --include='*.cpp'); then
      echo "$folder/ must not include $forbidden/:"
      echo "$found"
      status=1
    fi
  done
done
[ $status -eq 0 ] && echo "the report's language includes only itself; no reader includes the shell, the enumeration, the platform or the writer"
exit $status
