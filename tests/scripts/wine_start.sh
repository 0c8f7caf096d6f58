#!/usr/bin/env bash
# The Wine server the test session starts (wine_start): a program's output ends when the
# program does, whatever other programs run on the server's desktop. ctest waits for the end
# of a test program's output, and Wine's desktop, started again by a program once the last one
# closed it, kept that program's output open as long as others used it. Runs in a prefix of its
# own.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi
source "$root/scripts/common.sh"
source "$root/tests/scripts/prefix_processes.sh"
bin=$root/build/x64-2013/bin
wine_env "$root/build/x64-2013/wine-start-test-prefix"
work=$(mktemp -d)
cleanup() {
  wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
# The desktop processes of this prefix.
desktops() { echo $(pids_of_prefix "$WINEPREFIX" 'explorer.exe /desktop'); }
no_desktop() { [ -z "$(desktops)" ]; }

wineserver -k 2>/dev/null
wineserver -w
wine_start > "$work/start.log" 2>&1 || { cat "$work/start.log"; exit 1; }
# A desktop that is to close closes a second after its last program: given a few.
wait_until 5 no_desktop
before=$(desktops)
# A program that uses the desktop (zhost --help does), its output read through a pipe; and once
# the desktop stands, another that stays on it.
mkfifo "$work/out"
cat "$work/out" > "$work/out.txt" &
reader=$!
(cd "$bin" && exec "$wine_loader" ./zhost.exe --help) > "$work/out" 2>&1 &
program=$!
desktop_or_end() { ! no_desktop || ! kill -0 $program 2>/dev/null; }
wait_until 60 desktop_or_end
(cd / && exec "$wine_loader" "$bin/zhost_desktop.exe") < /dev/null > /dev/null 2>&1 &
other=$!
wait $program; program_status=$?
# What holds the program's output open (its reader aside) a while after it ended (the server
# lets go of its handles a moment later) holds it as long as the other program runs. Only the
# prefix's own processes can: they are the ones looked at.
holders() {
  local pids
  pids=$(pids_of_prefix "$WINEPREFIX" | grep -vx "$reader")
  holders_of "$work/out" $pids | sort -u | tr '\n' ' '
}
held=
unheld() { held=$(holders); [ -z "$held" ]; }
wait_until 30 unheld
after=$(desktops)
check "the program ends 0 (ended $program_status)" '[ $program_status -eq 0 ]'
check "and nothing of Wine's holds its output on (held by: ${held:-nothing})" '[ -z "$held" ]'
# The moment looked at: another program on the desktop, which the program found standing and
# left standing (a desktop it started is the one that took its output).
check "while another program stays on the desktop that stood before the program (before: ${before:-none}, after: ${after:-none})" \
  'kill -0 $other 2>/dev/null && [ -n "$before" ] && [ "$after" = "$before" ]'
kill $other 2>/dev/null
wait $reader
check "whose output came whole" 'grep -q "^usage" "$work/out.txt"'
exit $((failures > 0))
