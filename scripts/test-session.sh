#!/usr/bin/env bash
# Runs the tests of the named builds under Wine; run inside an X display (see test.sh).
# Interrupted, it stops the tests and their Wine servers.
set -uo pipefail
source "$(dirname "$0")/common.sh"
catch_interrupts

# As many tests side by side as ZEVRIN_JOBS says, or cores (an empty -j ran them one by one).
count_jobs

# The prefixes of the entries that run in one of their own (tests/CMakeLists.txt lists them in
# the build's test-prefixes.txt): copies of the build's, made anew for each session. Each has a
# display of its own too, named in its .zevrin-test-display (with its Xvfb's pid and start time),
# on which its entry's programs run (tests/scripts/wine_on_display.sh): these entries run side by
# side, and their tests read their windows back from the screen, where another entry's window
# could lie on top.
own_prefixes=()

# stop_servers: the servers of the build's prefix and of its entries' own ended, and those
# entries' displays.
stop_servers() {
  local p display xvfb xstart
  for p in "$WINEPREFIX" "${own_prefixes[@]}"; do
    WINEPREFIX=$p wineserver -k 2>/dev/null || :
    [ "$p" != "$WINEPREFIX" ] && read -r display xvfb xstart 2>/dev/null < "$p/.zevrin-test-display" || continue
    _proc_is "$xvfb" "$xstart" Xvfb && kill "$xvfb" 2>/dev/null
    rm -f "$p/.zevrin-test-display"
  done
}

# start_own_servers: each entry's prefix copied from the build's (settled, its server down), its
# display started and its server started on that display, side by side.
start_own_servers() {
  local p pids=() status=0
  for p in "${own_prefixes[@]}"; do
    ( wine_copy "$WINEPREFIX" "$p" && export WINEPREFIX=$p && xvfb_start && _proc_start "$xvfb" &&
      echo "$DISPLAY $xvfb $proc_start" > "$p/.zevrin-test-display" && wine_start ) >/dev/null 2>&1 & pids+=($!)
  done
  for p in "${pids[@]}"; do wait "$p" || status=1; done
  [ $status -eq 0 ] || echo "the tests' own Wine prefixes could not all be made" >&2
  return $status
}

status=0
for b in "$@"; do
  echo "== test $b"
  wine_env "$root/build/$b/wineprefix" --locale-apart
  own_prefixes=()
  [ ! -f "$root/build/$b/test-prefixes.txt" ] || mapfile -t own_prefixes < "$root/build/$b/test-prefixes.txt"
  interrupt_undo=stop_servers
  step wine_settle
  step start_own_servers || status=1
  step wine_start
  step ctest --test-dir "$root/build/$b" --output-on-failure -j "$jobs" || status=1
  interrupt_undo=
  stop_servers
done
exit $status
