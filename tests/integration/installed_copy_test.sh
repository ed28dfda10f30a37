#!/bin/sh
# An installed copy, started as a player would: not built at first, then set
# up and started by its launcher program, playing the sample game from its
# data folder with the run log there.
set -eu
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" > /dev/null
program="$prefix/lib/tandemry-kip-2"
[ -x "$prefix/bin/tandemry-kip-2" ] || fail "no bin/tandemry-kip-2"
[ -f "$program/tools/sys/README" ] || fail "no tools/sys/README"
grep -q "keys-version: 4" "$program/keys.txt" || fail "no default keys.txt"
[ -d "$program/buttons" ] || fail "no button pictures"
[ -f "$prefix/share/icons/hicolor/scalable/apps/tandemry-kip-2.svg" ] || fail "no icon"
entry="$prefix/share/applications/tandemry-kip-2.desktop"
grep -qx "Exec=\"$program/tandemry-kip-2\"" "$entry" || fail "desktop entry: $(cat "$entry")"

status=0
"$prefix/bin/tandemry-kip-2" --check || status=$?
[ "$status" -eq 3 ] || fail "--check before setup gave $status"

# The desktop entry's start: no terminal, the output nowhere.
# The sample plays until the player quits: --quit-after ends it.
"$program/Tandemry Kip 2 Launcher" --no-video --quit-after 3 < /dev/null > /dev/null 2>&1 || fail "the launcher failed"
"$prefix/bin/tandemry-kip-2" --check || fail "--check after setup"
log="$program/data/run.log"
[ -f "$log" ] || fail "no run.log in the data folder"
grep -q "^Tandemry Kip 2 1.0 | Linux " "$log" || fail "no system line: $(cat "$log")"
grep -q "Tandemry Kip 2 sample: title screen" "$log" || fail "the sample did not run: $(cat "$log")"
cmp -s "$program/keys.txt" "$program/data/keys.txt" || fail "the default keys.txt was not copied to the data folder"
