#!/usr/bin/env bash
# The test session runs as many tests side by side as ZEVRIN_JOBS says, or as there are cores:
# ctest is given that number (an empty one ran every test alone). The entries listed in the
# build's test-prefixes.txt get their prefixes, copies of the build's made anew, and displays,
# whose servers end with the session; their programs run on those displays. Stand-ins for
# ctest, Wine and Xvfb record what the session asks of them.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
build=session-jobs-test-$$
trap 'rm -rf "$work" "$root/build/$build"' EXIT
mkdir -p "$work/bin"
printf '%s\n' '#!/bin/sh' 'echo "$*" >> "$CALLS"' > "$work/bin/ctest"
printf '%s\n' '#!/bin/sh' 'echo "wine $WINEPREFIX on $DISPLAY: $*" >> "$CALLS"' > "$work/bin/wine"
printf '%s\n' '#!/bin/sh' 'echo "wineserver $WINEPREFIX $*" >> "$CALLS"' > "$work/bin/wineserver"
# An Xvfb that takes display :PID and then waits, under the name Xvfb.
mkdir -p "$work/x"
cp "$(command -v sleep)" "$work/x/Xvfb"
printf '%s\n' '#!/bin/sh' 'echo $$ >&3' "exec '$work/x/Xvfb' 600" > "$work/bin/Xvfb"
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
# ctest records each entry's display as the session named it, and whether that display runs.
printf '%s\n' '#!/bin/sh' 'echo "$*" >> "$CALLS"' \
  "for p in '$prefix-a' '$prefix-b'; do read -r d x _ < \"\$p/.zevrin-test-display\" &&" \
  '  echo "display $p $d $(cat /proc/$x/comm)" >> "$CALLS"; done' > "$work/bin/ctest"
rm -f "$work/calls"
DISPLAY_BEFORE=:7
DISPLAY=$DISPLAY_BEFORE CALLS=$work/calls PATH=$work/bin:$PATH "$root/scripts/test-session.sh" "$build" > "$work/out" 2>&1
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
da=$(grep "^display $prefix-a " "$work/calls" | cut -d' ' -f3-) db=$(grep "^display $prefix-b " "$work/calls" | cut -d' ' -f3-)
check "each entry's display ran during the tests, one of its own (a: $da, b: $db)" \
  '[[ $da == :[0-9]*" Xvfb" && $db == :[0-9]*" Xvfb" ]] && [ "${da% *}" != "${db% *}" ] && [ "${da% *}" != "$DISPLAY_BEFORE" ]'
check "each entry's server warmed on its display" \
  'grep -q -F "wine $prefix-a on ${da% *}: wineboot" "$work/calls" && grep -q -F "wine $prefix-b on ${db% *}: wineboot" "$work/calls"'
check "the build's own server warmed on the session's display" 'grep -q -F "wine $prefix on $DISPLAY_BEFORE: wineboot" "$work/calls"'
check "the displays and their records end with the session" \
  '! pgrep -f "^$work/x/Xvfb" >/dev/null && [ ! -e "$prefix-a/.zevrin-test-display" ] && [ ! -e "$prefix-b/.zevrin-test-display" ]'

# A test program runs on the display its prefix's record names, while that display runs; one
# whose display has ended fails, without running; without a record, on the session's display.
"$work/x/Xvfb" 600 & live=$!
"$work/x/Xvfb" 0 & dead=$!
wait $dead
mkdir -p "$work/p-live" "$work/p-dead" "$work/p-none"
echo ":41 $live" > "$work/p-live/.zevrin-test-display"
echo ":42 $dead" > "$work/p-dead/.zevrin-test-display"
while read -r p expected; do
  rm -f "$work/calls"
  out=$(WINEPREFIX=$work/$p DISPLAY=:9 CALLS=$work/calls PATH=$work/bin:$PATH \
        "$root/tests/scripts/wine_on_display.sh" prog.exe --flag 2>&1)
  ran=$(cat "$work/calls" 2>/dev/null)
  check "$p: $expected (ran: ${ran:-nothing}; said: $out)" \
    'if [ "$expected" = fails ]; then [ -z "$ran" ] && [[ $out == *"has ended"* ]]; else [ "$ran" = "wine $work/$p on $expected: prog.exe --flag" ]; fi'
done <<CASES
p-live :41
p-dead fails
p-none :9
CASES
kill $live
[ $failures -eq 0 ] || { cat "$work/out"; cat "$work/calls"; }
exit $((failures > 0))
