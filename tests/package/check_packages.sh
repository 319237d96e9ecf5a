#!/usr/bin/env bash
# What scripts/package wrote, taken as a person takes it: the sums verified, the zip unpacked and
# its programs run from the unpacked folder under Wine, the Debian package's control fields and
# contents read with dpkg-deb, then unpacked into a temporary root and its commands run there,
# and every man page rendered. Runs inside a Wine session (scripts/wine-session).
#   check_packages.sh PACKAGES_DIR VERSION RUN_TO_BOX SOURCE_DIR
set -uo pipefail

packages=$(cd "$1" && pwd) version=$2 source=$(cd "$4" && pwd)
run_to_box=$(cd "$(dirname "$3")" && pwd)/$(basename "$3")
zip=$packages/capscout-$version-win32.zip
deb=$packages/capscout_${version}_$(dpkg --print-architecture).deb
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
to_windows() { printf 'Z:%s' "$1" | tr / '\\'; }

. "$(dirname "${BASH_SOURCE[0]}")/checks.sh"

# ---- the sums
check "SHA256SUMS verifies both packages" \
  bash -c "cd '$packages' && sha256sum --quiet -c SHA256SUMS"
check "SHA256SUMS names both packages" \
  same "$(cut -d' ' -f3 "$packages/SHA256SUMS" | sort | tr '\n' ' ')" \
       "$(basename "$zip") $(basename "$deb") "

# ---- the zip, unpacked as a Windows user unpacks it
folder=capscout-$version-win32
listed=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
expected="$folder/Capscout.exe $folder/Initprobe.exe $folder/README.txt $folder/capscout-report.exe "
for licence in LICENSE LICENSE.txt LICENSE.md COPYING; do
  [ -f "$source/$licence" ] && expected="$folder/LICENSE.txt $expected" && break
done
check "the zip holds the three programs and README.txt" same "$listed" "$(tr ' ' '\n' <<<"$expected" | sort | tr '\n' ' ' | sed 's/^ //')"
unzip -q "$zip" -d "$work/zip"
windows=$work/zip/$folder
readme=$windows/README.txt
check "README.txt ends every line in CRLF" bash -c "! grep -q \$'[^\\r]\$' '$readme' && ! grep -q '^\$' '$readme'"
for word in Capscout.exe Initprobe.exe capscout-report.exe DeviceDump.txt "Capscout $version"; do
  check "README.txt tells of $word" has "$readme" "$word"
done
# The customer's steps, in plain words and in their order: what to run, the final message as the
# normal end, where the file appears, what to send.
steps=$(tr -d '\r' <"$readme" | sed -n '/^If support asked you for a report/,/^That is all support needs/p')
check "README.txt begins with the customer's steps" \
  bash -c "tr -d '\r' <'$readme' | sed -n '1,/^[0-9]\./p' | grep -q '^If support asked you for a report'"
for step in "1. Unpack this zip to a folder you can write to" "2. Open that folder and double-click Capscout.exe." \
            '3. Wait for its message "Could not find any compatible Direct3D devices." and click OK.' \
            "This message is Capscout's normal end, not an error" \
            "4. A file DeviceDump.txt is now in the same folder as Capscout.exe." \
            "5. Send DeviceDump.txt to support as an attachment, as it is"; do
  check "the customer's steps say: $step" grep -qF -- "$step" <<<"$steps"
done
check "the steps come in their order" same "$(grep -o '^ *[0-9]\.' <<<"$steps" | tr -d ' \n')" "1.2.3.4.5."
check "the unpacked programs import only system libraries" \
  "$source/tests/check_imports.sh" "$windows/Capscout.exe" "$windows/Initprobe.exe" "$windows/capscout-report.exe"
for program in Capscout Initprobe capscout-report; do
  check "the unpacked $program.exe keeps its version resource" \
    bash -c "i686-w64-mingw32-objdump -h '$windows/$program.exe' | grep -q ' \.rsrc '"
done

# box PROGRAM: runs the unpacked PROGRAM in its own folder, as a double-click starts it, and
# acknowledges its box; a second try when Wine did not start it, as happens on a loaded machine.
box() {
  local try
  for try in 1 2; do
    (cd "$windows" && wine "$run_to_box" "$(to_windows "$windows/$1.exe")" "$1") \
      </dev/null >"$work/$1.box" 2>/dev/null
    grep -q '^Message box ' "$work/$1.box" && return
  done
}

box Initprobe
check "the unpacked Initprobe shows its success box" has "$work/Initprobe.box" "DirectX 3D Initialization successful!"
check "the unpacked Initprobe exits 0" has "$work/Initprobe.box" "Exit code: 0"

box Capscout
report=$windows/DeviceDump.txt
check "the unpacked Capscout ends with its final message" has "$work/Capscout.box" "Could not find any compatible Direct3D"
check "the unpacked Capscout writes DeviceDump.txt beside itself" [ -s "$report" ]
lines=$(grep -c '^#' "$report" 2>/dev/null)
check "its report has candidate lines" [ "${lines:-0}" -gt 0 ]
check "the unpacked capscout-report.exe tells its version" \
  same "$(wine "$windows/capscout-report.exe" --version 2>/dev/null | tr -d '\r')" "capscout-report $version"

# ---- the Debian package, read without installing it
dpkg-deb -I "$deb" control >"$work/control"
field() { sed -n "s/^$1: //p" "$work/control"; }
check "control: Package capscout" same "$(field Package)" capscout
check "control: Version $version" same "$(field Version)" "$version"
check "control: Architecture $(dpkg --print-architecture)" same "$(field Architecture)" "$(dpkg --print-architecture)"
for library in libc6 libstdc++6; do
  check "control: Depends on $library, found by dpkg-shlibdeps" \
    bash -c "sed -n 's/^Depends: //p' '$work/control' | tr ',' '\n' | grep -q '^ *$library (>= '"
done
if [ -f "$source/fleet/CMakeLists.txt" ]; then
  check "control: Depends on libpq5, for the fleet's server store, found by dpkg-shlibdeps" \
    bash -c "sed -n 's/^Depends: //p' '$work/control' | tr ',' '\n' | grep -q '^ *libpq5 (>= '"
fi
check "control: no sanitizer runtime among the dependencies (a release build)" \
  bash -c "! grep '^Depends: ' '$work/control' | grep -q 'libasan\|libubsan'"
check "control: a Maintainer" [ -n "$(field Maintainer)" ]
check "control: a Description" [ -n "$(field Description)" ]

dpkg-deb -c "$deb" >"$work/contents"
paths=$(awk '{ print $6 }' "$work/contents" | sed 's|^\./|/|')
commands="capscout-report capscout-sweep"
[ -f "$source/fleet/CMakeLists.txt" ] && commands="$commands capscout-fleet"
for command in $commands; do
  check "the package holds /usr/bin/$command" grep -qx "/usr/bin/$command" <<<"$paths"
done
for path in /usr/share/capscout/default.sweep /usr/share/doc/capscout/copyright \
            /usr/share/doc/capscout/README.md /usr/share/doc/capscout/examples/game.req \
            /usr/share/doc/capscout/examples/shader-models.sweep /usr/share/doc/capscout/examples/manifest.csv; do
  check "the package holds $path" grep -qx "$path" <<<"$paths"
done
for guide in "$source"/docs/*.md "$source"/docs/*.png; do
  check "the package holds the guide $(basename "$guide")" \
    grep -qx "/usr/share/doc/capscout/docs/$(basename "$guide")" <<<"$paths"
done
for command in $(sed -n 's|^/usr/bin/||p' <<<"$paths"); do
  check "the package holds the man page of $command" grep -qx "/usr/share/man/man1/$command.1.gz" <<<"$paths"
  check "the package holds the bash completion of $command" \
    grep -qx "/usr/share/bash-completion/completions/$command" <<<"$paths"
done
if grep -qx /usr/bin/capscout-fleet <<<"$paths"; then
  unit=/usr/lib/systemd/system/capscout-fleet.service
  check "the package holds the fleet service's unit $unit" grep -qx "$unit" <<<"$paths"
  dpkg-deb -e "$deb" "$work/control-files"
  check "and enables nothing: the package runs no maintainer script" \
    same "$(ls "$work/control-files" | grep -E '^(pre|post)(inst|rm)$')" ""
fi
check "nothing lies outside /usr" same "$(grep -v '^/$' <<<"$paths" | grep -v '^/usr\(/\|$\)')" ""
check "everything is owned by root" same "$(awk '{ print $2 }' "$work/contents" | sort -u)" root/root

# cmake --install to another prefix (through scripts/tools) lays out the same files.
"$source/scripts/tools" --prefix "$work/prefix" >/dev/null 2>&1
check "scripts/tools --prefix installs" [ $? -eq 0 ]
check "and lays out the files as the package does" same \
  "$(cd "$work/prefix" && find . ! -type d | sed 's|^\.|/usr|' | sort | tr '\n' ' ')" \
  "$(awk '$1 !~ /^d/ { print $6 }' "$work/contents" | sed 's|^\./|/|' | sort | tr '\n' ' ')"

# ---- unpacked into a temporary root and run from there
dpkg-deb -x "$deb" "$work/root"
bin=$work/root/usr/bin
check "capscout-report --version from the package" same "$("$bin/capscout-report" --version)" "capscout-report $version"
check "capscout-report --help from the package" \
  bash -c "'$bin/capscout-report' --help | head -n 1 | grep -q '^Usage: capscout-report '"
"$bin/capscout-report" summary "$report" >"$work/summary"
check "capscout-report summary from the package reads the unpacked Capscout's report" [ $? -eq 0 ]
check "the summary names the report's computer" has "$work/summary" "Computer: $(head -n 1 "$report" | tr -d '\r')"
counted=$(sed -n 's/^Adapter [0-9]*, [A-Z0-9x]*: \([0-9]*\) candidates\{0,1\}$/\1/p' "$work/summary" | awk '{ s += $1 } END { print s + 0 }')
check "the summary counts the report's $lines candidate lines" same "$counted" "$lines"
if [ -x "$bin/capscout-fleet" ]; then
  part=$(find "$work/root/usr/lib" -name capscout-fleet-postgres.so)
  check "the package holds the fleet's server store part" [ -n "$part" ]
  check "which links libpq" bash -c "readelf -d '$part' | grep -q 'NEEDED.*libpq'"
  check "while capscout-fleet itself does not" bash -c "! readelf -d '$bin/capscout-fleet' | grep -q libpq"
  serve=$(find "$work/root/usr/lib" -name capscout-fleet-serve)
  check "the package holds the fleet's service, a program of its own" [ -x "$serve" ]
  check "which links libmicrohttpd while capscout-fleet does not" \
    bash -c "readelf -d '$serve' | grep -q 'NEEDED.*libmicrohttpd' && ! readelf -d '$bin/capscout-fleet' | grep -q libmicrohttpd"
  "$bin/capscout-fleet" list "postgresql:///fleet?host=$work/no-server" >/dev/null 2>"$work/server.err"
  check "capscout-fleet from the package finds its server part (libpq answers)" \
    grep -q "cannot connect: " "$work/server.err"
  "$bin/capscout-fleet" add "$work/fleet.db" "$report" >/dev/null 2>&1
  check "capscout-fleet from the package stores the report" [ $? -eq 0 ]
  check "and lists its machine" grep -q "^$(head -n 1 "$report" | tr -d '\r')\b" <("$bin/capscout-fleet" list "$work/fleet.db")
fi
# The sweep from the package: two configurations on Wine's real runtime, with the Capscout the
# package holds and a base prefix of the user's own.
printf 'default\nvs1 config:MaxShaderModelVS=1\n' >"$work/two.sweep"
XDG_CACHE_HOME=$work/cache "$bin/capscout-sweep" --jobs 2 --out "$work/sweep" "$work/two.sweep" \
  </dev/null >"$work/sweep.out" 2>"$work/sweep.err"
check "capscout-sweep from the package runs a sweep" [ $? -eq 0 ]
check "its base prefix is the user's own" [ -f "$work/cache/capscout/sweep-prefix/system.reg" ]
check "its table shows both configurations" \
  bash -c "grep -q '^default  ' '$work/sweep.out' && grep -q '^vs1  ' '$work/sweep.out'"
check "the setting reached the packaged Capscout" grep -q '^#0  Vertex: 1\.1 ' "$work/sweep/vs1/DeviceDump.txt"
check "and the packaged capscout-report compared the two" grep -q 'vertex shader  *3\.0 -> 1\.1' "$work/sweep.out"
examples=$work/root/usr/share/doc/capscout/examples
if [ -x "$bin/capscout-fleet" ]; then
  unit=$work/root/usr/lib/systemd/system/capscout-fleet.service
  check "the unit runs the packaged command's serve" grep -q '^ExecStart=/usr/bin/capscout-fleet serve ' "$unit"
  check "the unit gives the token as a credential file, never on the command line" \
    bash -c "grep -q '^LoadCredential=team-token:' '$unit' && ! grep -q -- '--team-token ' '$unit'"
  check "the example serve.conf reads" \
    bash -c "'$bin/capscout-fleet' serve --config '$examples/serve.conf' --help >/dev/null"
fi
"$bin/capscout-report" check --requirements "$examples/game.req" "$report" >"$work/check.out" 2>&1
check "the example requirements file reads, and the check answers (exit status 0 or 1)" [ $? -le 1 ]
check "its answer names its requirements" has "$work/check.out" "Requirements: vs>=2.0 ps>=2.0 backbuffer=A8R8G8B8 vp=hardware"
check "the example sweep file plans one line a configuration" same \
  "$("$bin/capscout-sweep" plan "$examples/shader-models.sweep" | wc -l)" \
  "$(grep -cv '^\s*\(#\|$\)' "$examples/shader-models.sweep")"
if [ -f "$examples/manifest.csv" ]; then
  # The example manifest with reports where its rows look for them, beside it.
  mkdir -p "$work/tickets"
  cp "$examples/manifest.csv" "$work/tickets/"
  for file in $(sed -n '2,$s/,.*//p' "$examples/manifest.csv"); do
    mkdir -p "$work/tickets/$(dirname "$file")" && cp "$report" "$work/tickets/$file"
  done
  rows=$(($(wc -l <"$examples/manifest.csv") - 1))
  "$bin/capscout-fleet" add --manifest "$work/tickets/manifest.csv" "$work/tickets.db" >"$work/manifest.out" 2>&1
  check "the example manifest adds its $rows reports with the packaged capscout-fleet" \
    bash -c "[ $? -eq 0 ] && grep -q '^$rows stored, 0 already in the store, 0 refused' '$work/manifest.out'"
fi
check "the installed guides' links resolve" \
  python3 "$source/tests/docs/check_docs.py" --links-only "$work/root/usr/share/doc/capscout"
check "the installed completion offers what the installed commands' --help names" \
  "$source/tests/docs/check_completion.sh" "$work/root/usr/share/bash-completion/completions/capscout-report" "$bin"
configurations=$(grep -cv '^\s*\(#\|$\)' "$work/root/usr/share/capscout/default.sweep")
check "capscout-sweep from the package plans the default sweep file's $configurations configurations" \
  same "$("$bin/capscout-sweep" plan "$work/root/usr/share/capscout/default.sweep" | wc -l)" "$configurations"

# ---- the man pages: each renders, names its command and shows every option of its --help
for command in $(ls "$bin"); do
  page=$work/root/usr/share/man/man1/$command.1.gz
  MANWIDTH=200 man -l "$page" 2>"$work/man.err" | col -b >"$work/$command.man"
  check "man -l renders $command's page" bash -c "[ -s '$work/$command.man' ] && [ ! -s '$work/man.err' ]"
  check "$command's page names it" grep -q "^ *$command - ." "$work/$command.man"
  for section in NAME SYNOPSIS DESCRIPTION OPTIONS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
    check "$command's page has $section" grep -qx "$section" "$work/$command.man"
  done
  check "$command's page has ENVIRONMENT or FILES" grep -qx 'ENVIRONMENT\|FILES' "$work/$command.man"
  check "$command's page tells exit statuses 0 and 2" \
    bash -c "sed -n '/^EXIT STATUS/,/^[A-Z]/p' '$work/$command.man' | grep -q '^ *0 ' &&
             sed -n '/^EXIT STATUS/,/^[A-Z]/p' '$work/$command.man' | grep -q '^ *2 '"
  sed -n '/^EXAMPLES/,/^SEE ALSO/{/^       [^ ]/p}' "$work/$command.man" >"$work/$command.examples"
  check "$command's examples run $command, the installed command" \
    bash -c "[ -s '$work/$command.examples' ] && ! grep -v \$'^       $command[ \t]' '$work/$command.examples'"
  check "$command's page speaks of installed commands only (no scripts/, no build/)" \
    bash -c "! grep -n 'scripts/\|build/native\|build/release\|build/windows' '$work/$command.man'"
  for option in $("$bin/$command" --help | grep -oE -- '(^|[][ ,|])--?[a-z][a-z-]*' | sed 's/^[^-]*//' | sort -u); do
    check "$command's page shows $option, as its --help does" grep -q -- "$option\b" "$work/$command.man"
  done
  # A command with a --help of its own (capscout-fleet serve): a section of the page, and its options.
  for sub in $("$bin/$command" --help | sed -n '/^Commands:/,/^[A-Z]/s/^  \([a-z][a-z-]*\).*/\1/p'); do
    "$bin/$command" "$sub" --help 2>/dev/null | head -n 1 | grep -q "^Usage: $command $sub " || continue
    check "$command's page has a section of $command $sub" grep -qix "$command $sub" "$work/$command.man"
    for option in $("$bin/$command" "$sub" --help | grep -oE -- '(^|[][ ,|])--[a-z][a-z-]*' | sed 's/^[^-]*//' | sort -u); do
      check "$command's page shows $option, as '$command $sub --help' does" grep -q -- "$option\b" "$work/$command.man"
    done
  done
done

fleet_page=$work/capscout-fleet.man
if [ -s "$fleet_page" ]; then
  for word in PGPASSWORD PGPASSFILE PGHOST PGUSER '~/.pgpass' 'postgresql://'; do
    check "capscout-fleet's page tells of $word" has "$fleet_page" "$word"
  done
fi

finish "packages"
