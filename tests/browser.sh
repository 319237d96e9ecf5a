# Headless Chromium for the page tests, sourced; `browser` names the program and `work` a
# scratch folder by the time it is called:
#   chromium_at WIDTH,HEIGHT NAME ARGS...  Chromium on the profile $work/profile-NAME, its
#                                          messages dropped, what it writes to standard output kept
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)  # Chromium refuses to start as root without it
chromium_at() {
  local size=$1 name=$2; shift 2
  timeout 60 "$browser" --headless --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync "${sandbox[@]}" \
    --user-data-dir="$work/profile-$name" --window-size="$size" "$@" 2>/dev/null
}
