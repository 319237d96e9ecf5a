#!/usr/bin/env bash
# The bash completion of capscout-report, capscout-fleet and capscout-sweep, as bash runs it
# when TAB is pressed: registered for each command (complete -p), it offers the commands, the
# options that belong to the command on the line, the requirement words, and files where a
# report or a store goes.
#   check_completion.sh COMPLETION_FILE BIN_DIR...   (the commands are taken from BIN_DIR)
set -uo pipefail

completion=$1; shift
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
for dir in "$@"; do PATH=$(cd "$dir" && pwd):$PATH; done
export PATH

. "$(dirname "${BASH_SOURCE[0]}")/../package/checks.sh"
source_reports=$(cd "$(dirname "${BASH_SOURCE[0]}")/../fuzz/reader_corpus" && pwd)
. "$completion"

# offered LINE: what bash offers for LINE, the cursor at its end, one a line
offered() {
  COMP_LINE=$1 COMP_POINT=${#1}
  read -ra COMP_WORDS <<<"$1"
  [[ $1 == *' ' ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  local function
  function=$(complete -p "${COMP_WORDS[0]}" | sed -n 's/.* -F \([^ ]*\) .*/\1/p')
  "$function" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | sort
}
# offers LINE WORD...: each WORD is among what LINE is offered
offers() {
  local line=$1 word missing=; shift
  local got
  got=$(offered "$line")
  for word in "$@"; do grep -qxF -- "$word" <<<"$got" || missing="$missing $word"; done
  [ -z "$missing" ] || { echo "'$line' offers: $(tr '\n' ' ' <<<"$got"); not:$missing"; return 1; }
}
# offers_not LINE WORD...: no WORD is among what LINE is offered
offers_not() {
  local line=$1 word; shift
  for word in "$@"; do
    if offered "$line" | grep -qxF -- "$word"; then echo "'$line' offers $word"; return 1; fi
  done
}

for command in capscout-report capscout-fleet capscout-sweep; do
  check "complete -p names the completion of $command" \
    bash -c ". '$completion'; complete -p $command | grep -q -- '-F _capscout $command\$'"
done

check "capscout-report offers its commands" offers "capscout-report " summary json csv compare html check
check "capscout-report offers the commands that begin as typed" \
  same "$(offered 'capscout-report c' | tr '\n' ' ')" "check compare csv "
check "capscout-report compare offers --json, as --help gives it to compare" offers "capscout-report compare --" --json --help
check "capscout-report summary does not offer compare's and check's --json" offers_not "capscout-report summary --" --json --requirements
check "capscout-report check offers the requirement words after the report" \
  offers "capscout-report check DeviceDump.txt " type=HAL vp=hardware 'vs>=' 'ps>=' mipmaps nonpow2 'texture>='
check "and the words that begin as typed" same "$(offered 'capscout-report check DeviceDump.txt v' | tr '\n' ' ')" \
  "vp=hardware vp=mixed vp=pure vp=software vs>= vsconst>= "
check "after 'vp=' it offers what follows it, as bash completes after the '='" \
  same "$(offered 'capscout-report check DeviceDump.txt vp=' | tr '\n' ' ')" "hardware mixed pure software "
touch "$folder/DeviceDump.txt" "$folder/game.req"
check "--requirements offers files" offers "capscout-report check --requirements $folder/g" "$folder/game.req"
check "the report of a summary is a file" offers "capscout-report summary $folder/D" "$folder/DeviceDump.txt"

check "capscout-fleet offers its commands" offers "capscout-fleet " add list coverage machines history html
check "capscout-fleet add offers add's options" offers "capscout-fleet add --" --machine --machine-from-folder --date
check "capscout-fleet coverage does not offer add's options" offers_not "capscout-fleet coverage --" --machine --date
check "capscout-fleet coverage offers its own" offers "capscout-fleet coverage --" --all-reports --list-machines --json
check "capscout-fleet coverage offers requirement words after the store" \
  offers "capscout-fleet coverage fleet.db " type=REF backbuffer= nonsquare
check "but files for the store" offers "capscout-fleet coverage $folder/D" "$folder/DeviceDump.txt"
check "--machine NAME offers nothing (a name is the user's)" same "$(offered 'capscout-fleet add --machine ')" ""

capscout-fleet add --machine lab-pc "$folder/fleet.db" "$source_reports/wine-default" >/dev/null 2>&1
capscout-fleet add --machine lab-laptop "$folder/fleet.db" "$source_reports/wine-vertex-shader-1" >/dev/null 2>&1
check "capscout-fleet history offers the store's machines after the store" \
  same "$(offered "capscout-fleet history $folder/fleet.db lab-" | tr '\n' ' ')" "lab-laptop lab-pc "
check "and nothing for a store that is not there" same "$(offered "capscout-fleet history $folder/none.db ")" ""

# A command with a --help of its own: its options after it, and only there.
if capscout-fleet serve --help 2>/dev/null | head -n 1 | grep -q '^Usage: capscout-fleet serve '; then
  own=$(capscout-fleet serve --help | sed -n 's/^  \(--[a-z][a-z-]*\).*/\1/p' | head -n 1)
  check "capscout-fleet serve offers the options of its own --help ($own)" offers "capscout-fleet serve --" "$own"
  check "and coverage does not" offers_not "capscout-fleet coverage --" "$own"
fi

check "capscout-sweep offers plan and table" offers "capscout-sweep " plan table

finish "completion"
