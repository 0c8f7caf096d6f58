#!/usr/bin/env bash
# The test session runs as many tests side by side as ZEVRIN_JOBS says, or as there are cores:
# ctest is given that number (an empty one ran every test alone). The entries listed in the
# build's test-prefixes.txt get their prefixes, copies of the build's made anew, whose servers
# end with the session. Stand-ins for ctest and Wine record what the session asks of them.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
build=session-jobs-test-$$
trap 'rm -rf "$work" "$root/build/$build"' EXIT
mkdir -p "$work/bin"
printf '%s\n' '#!/bin/sh' 'echo "$*" >> "$CALLS"' > "$work/bin/ctest"
printf '%s\n' '#!/bin/sh' 'exit 0' > "$work/bin/wine"
printf '%s\n' '#!/bin/sh' 'echo "wineserver $WINEPREFIX $*" >> "$CALLS"' > "$work/bin/wineserver"
chmod +x "$work/bin"/*
failures=0
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
cores=$(nproc)
while read -r jobs expected; do
  rm -f "$work/calls"
  (unset ZEVRIN_JOBS; [ "$jobs" = - ] || export ZEVRIN_JOBS=$jobs
   CALLS=$work/calls PATH=$work/bin:$PATH "$root/scripts/test-session.sh" "$build") > "$work/out" 2>&1
  status=$?
  called=$(grep -s -- --test-dir "$work/calls")
  check "ZEVRIN_JOBS=$jobs: the session ends 0 (ended $status) and gives ctest -j $expected (gave: $called)" \
    '[ $status -eq 0 ] && [[ " $called " == *" -j $expected "* ]]'
  [ $failures -eq 0 ] || cat "$work/out"
done <<CASES
- $cores
1 1
3 3
$((cores + 1)) $((cores + 1))
CASES

# The number of the first line of the calls holding TEXT, or "none" (which no comparison takes).
line_of() { grep -n -F -m 1 -- "$1" "$work/calls" | cut -d: -f1 | grep . || echo none; }

# A build's prefix with the settings (a file in the users' folders), its temporary files, Wine's
# system folder and a file of Wine's own beside it; one entry's prefix left from a session before.
prefix=$root/build/$build/wineprefix
mkdir -p "$prefix/drive_c/users/me/Temp" "$prefix/drive_c/users/Public/Documents" \
  "$prefix/drive_c/windows/system32" "$prefix-b/drive_c"
touch "$prefix/.zevrin-settings-3" "$prefix/drive_c/users/me/Temp/left.tmp" \
  "$prefix/drive_c/windows/system32/kernel32.dll" "$prefix/drive_c/windows/win.ini" "$prefix-b/drive_c/stale"
echo saved > "$prefix/drive_c/users/Public/Documents/defaults.ini"
printf '%s\n' "$prefix-a" "$prefix-b" > "$root/build/$build/test-prefixes.txt"
rm -f "$work/calls"
CALLS=$work/calls PATH=$work/bin:$PATH "$root/scripts/test-session.sh" "$build" > "$work/out" 2>&1
status=$?
check "with entries of their own prefixes, the session ends 0 (ended $status)" '[ $status -eq 0 ]'
for p in "$prefix-a" "$prefix-b"; do
  check "${p##*-}: the settings copied" '[ "$(cat "$p/drive_c/users/Public/Documents/defaults.ini" 2>&1)" = saved ]'
  check "${p##*-}: the temporary files left out, their folder there" \
    '[ -d "$p/drive_c/users/me/Temp" ] && [ ! -e "$p/drive_c/users/me/Temp/left.tmp" ]'
  check "${p##*-}: the system folder linked, Wine's other files copied" \
    '[ "$p/drive_c/windows/system32/kernel32.dll" -ef "$prefix/drive_c/windows/system32/kernel32.dll" ] &&
     [ -f "$p/drive_c/windows/win.ini" ] && ! [ "$p/drive_c/windows/win.ini" -ef "$prefix/drive_c/windows/win.ini" ]'
  check "${p##*-}: its server started before the tests and ended after them" \
    '[ "$(line_of "wineserver $p -p")" -lt "$(line_of "--test-dir")" ] &&
     [ "$(line_of "--test-dir")" -lt "$(line_of "wineserver $p -k")" ]'
done
check "b: what the session before left is gone" '[ ! -e "$prefix-b/drive_c/stale" ]'
[ $failures -eq 0 ] || { cat "$work/out"; cat "$work/calls"; }
exit $((failures > 0))
