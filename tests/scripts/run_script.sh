#!/usr/bin/env bash
# run.sh's runs share one Wine server: two renders started together both finish with all their
# files, and a run whose server is stopped from outside fails with a message instead of
# ending 0. Runs in a prefix of its own, so no one else's runs are touched.
source "$(dirname "$0")/run_cases.sh"
export ZEVRIN_WINEPREFIX=$root/build/x64-2013/run-script-test-prefix
cp "$root/examples/toon.json" "$work/scene.json"

# A long render and a short one, started at the same moment: the short one ends first.
render() { run 300 render "$work/scene.json" --size 64x48 -q "$@"; }
render -o "$work/long.png" --frames 0-29 > "$work/long.log" 2>&1 &
long=$!
render -o "$work/short.png" --frames 0 > "$work/short.log" 2>&1 &
short=$!
wait $long; long_status=$?
wait $short; short_status=$?
long_files=$(ls "$work"/long00[0-2][0-9].png 2>/dev/null | wc -l)
check "the long render ends 0 (ended $long_status)" '[ $long_status -eq 0 ]'
check "the long render writes its 30 frames (wrote $long_files)" '[ $long_files -eq 30 ]'
check "the short render ends 0 (ended $short_status)" '[ $short_status -eq 0 ]'
check "the short render writes its frame" '[ -f "$work/short.png" ]'
[ $failures -eq 0 ] || cat "$work/long.log" "$work/short.log"

# Without a desktop, ui without a screenshot would wait for ever on the hidden display: it is
# refused at once, saying how to see the window.
before=$failures
run 60 ui "$work/scene.json" Ball > "$work/hidden.log" 2>&1; hidden_status=$?
check "ui without a desktop or a screenshot is refused (ended $hidden_status)" '[ $hidden_status -eq 1 ]'
check "and says how to see the window" 'grep -q "run it from a desktop, or add --screenshot" "$work/hidden.log"'
[ $failures -eq $before ] || cat "$work/hidden.log"
# Asking ui for help opens no window: the usage is printed without a desktop too.
for help in --help -h; do
  before=$failures
  run 120 ui "$help" > "$work/help.log" 2>&1; help_status=$?
  check "ui $help without a desktop ends 0 (ended $help_status)" '[ $help_status -eq 0 ]'
  check "and prints the usage" 'grep -q "^usage: zhost" "$work/help.log"'
  [ $failures -eq $before ] || cat "$work/help.log"
done

# Wine starts a program in the Windows form of the folder it is started in, or, where that
# folder has none, in its own C:\windows: a render from such a folder wrote its relative output
# into the prefix, said "wrote" and ended 0. It is refused before any work, naming the folder;
# a folder of an unusual name that Windows names can hold (a leading space) runs as any other.
windows=$ZEVRIN_WINEPREFIX/drive_c/windows
while IFS='|' read -r name want; do
  before=$failures
  dir=$work/folders/$name
  mkdir -p "$dir"
  rm -f "$windows/relative.png"
  (cd "$dir" && run 120 render "$work/scene.json" --size 16x12 -o relative.png) > "$work/folder.log" 2>&1
  folder_status=$?
  if [ "$want" = runs ]; then
    check "a render from a folder named \"$name\" writes its relative output there (ended $folder_status)" \
      '[ $folder_status -eq 0 ] && [ -f "$dir/relative.png" ]'
  else
    check "a render from a folder named \"$name\" is refused, naming it (ended $folder_status)" \
      '[ $folder_status -eq 1 ] && grep -qF "Wine cannot start zhost in this folder, $dir: " "$work/folder.log"'
    check "and writes nothing, there or in the prefix" \
      '[ ! -e "$dir/relative.png" ] && [ ! -e "$windows/relative.png" ] && ! grep -q "^wrote" "$work/folder.log"'
  fi
  [ $failures -eq $before ] || cat "$work/folder.log"
done <<'CASES'
trailing |refused
star*|refused
quote"|refused
 leading|runs
CASES

# Without HOME (as a service's or a job's environment may have it), run.sh ended "HOME: unbound
# variable". It takes the home folder the password file gives; a user whose home there is no
# folder (nobody's) is told what to set.
before=$failures
env -u HOME -u CCACHE_DIR timeout -k 5 120 "$root/scripts/run.sh" --help > "$work/home.log" 2>&1; home_status=$?
check "a run without HOME ends 0 (ended $home_status)" '[ $home_status -eq 0 ] && grep -q "^usage: zhost" "$work/home.log"'
nobody_home=$(getent passwd nobody | cut -d: -f6)
env -u HOME -u CCACHE_DIR setpriv --reuid=nobody --regid=nogroup --clear-groups timeout -k 5 120 "$root/scripts/run.sh" --help \
  > "$work/nohome.log" 2>&1
nohome_status=$?
check "a run without HOME by a user whose home ($nobody_home) is no folder says to set HOME (ended $nohome_status)" \
  '[ -n "$nobody_home" ] && [ ! -d "$nobody_home" ] && [ $nohome_status -eq 2 ] &&
   grep -qF "HOME is not set, and the home folder the password file gives this user ($nobody_home) is not a folder: set HOME" "$work/nohome.log"'
[ $failures -eq $before ] || cat "$work/home.log" "$work/nohome.log"

# A render of frames without end runs until stopped; stopping the prefix's server from
# outside ends it, which the run must report.
zhost_up() {  # zhost_up COMMAND: a zhost running COMMAND on the scene is up
  local p comm
  for p in /proc/[0-9]*; do
    read -r comm 2>/dev/null < "$p/comm" && [ "$comm" = zhost.exe ] || continue
    tr '\0' ' ' 2>/dev/null < "$p/cmdline" | grep -qF "zhost.exe $1 $work/scene.json" && return 0
  done
  return 1
}
before=$failures
# (Its frames in a folder of their own: a server stopped under a write leaves its work file.)
mkdir -p "$work/endless"
run 120 render "$work/scene.json" --size 16x12 --frames 0-999999 -q -o "$work/endless/endless.png" > "$work/endless.log" 2>&1 &
endless=$!
for _ in $(seq 1200); do
  zhost_up render && break
  kill -0 $endless 2>/dev/null || break
  sleep 0.1
done
sleep 1
WINEPREFIX=$ZEVRIN_WINEPREFIX wineserver -k
wait $endless; endless_status=$?
check "a run whose server was stopped ends non-zero (ended $endless_status)" '[ $endless_status -ne 0 ] && [ $endless_status -ne 124 ]'
check "and says so" 'grep -q "zhost.exe did not end by itself" "$work/endless.log"'
[ $failures -eq $before ] || cat "$work/endless.log"

# The prefix's server stopped from outside (as above) and not yet reaped, with its display:
# the record still names both, by pid and start time. The next run must start a server of its
# own and record it, not take the ended one for running.
server_runs() {
  local pid state
  read -r pid _ < "$ZEVRIN_WINEPREFIX/.zevrin-server" || return 1
  state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null) || return 1
  [[ $state != [ZX]* ]] && [[ $(cat "/proc/$pid/comm") == wineserver* ]]
}
start_of() { local f; f=($(sed 's/.*) //' "/proc/$1/stat")); echo "${f[19]}"; }
zombie() {  # zombie NAME: the pid of an ended, unreaped process called NAME
  ln -sf "$(type -P true)" "$work/$1"
  # A holder that never reaps it (bash reaps a child that ends before it execs the holder).
  python3 -c 'import os, sys, time
pid = os.fork()
if pid == 0:
    os.execv(sys.argv[1], [sys.argv[1]])
print(pid, flush=True)
time.sleep(120)' "$work/$1" > "$work/$1.pid" &
  echo $! > "$work/$1.holder"
  until [[ $(sed 's/.*) //' "/proc/$(cat "$work/$1.pid" 2>/dev/null)/stat" 2>/dev/null) == Z* ]]; do
    sleep 0.01
  done
  cat "$work/$1.pid"
}
before=$failures
WINEPREFIX=$ZEVRIN_WINEPREFIX wineserver -w
zs=$(zombie wineserver-gone)
zx=$(zombie Xvfb)
echo "$zs $(start_of "$zs") :99 $zx $(start_of "$zx")" > "$ZEVRIN_WINEPREFIX/.zevrin-server"
run 120 --help > "$work/zombie.log" 2>&1; zombie_status=$?
check "a run after its server ended unreaped ends 0 (ended $zombie_status)" '[ $zombie_status -eq 0 ]'
check "and records the server it started" 'server_runs'
kill "$(cat "$work/wineserver-gone.holder")" "$(cat "$work/Xvfb.holder")"
[ $failures -eq $before ] || cat "$work/zombie.log"

# On a busy machine `wineserver -p` can return before its server has moved into the prefix's
# folder under /tmp. The run must wait for it and record it: failing left it running
# unrecorded, and the next run waited for it to end.
before=$failures
WINEPREFIX=$ZEVRIN_WINEPREFIX wineserver -k
WINEPREFIX=$ZEVRIN_WINEPREFIX wineserver -w
mkdir -p "$work/slow"
printf '%s\n' '#!/bin/sh' \
  'case "$1" in -p*) (sleep 1; exec "$REAL" -f "$@") </dev/null >/dev/null 2>&1 & exit 0 ;; esac' \
  'exec "$REAL" "$@"' > "$work/slow/wineserver"
chmod +x "$work/slow/wineserver"
REAL=$(command -v wineserver) PATH=$work/slow:$PATH run 120 --help > "$work/slow.log" 2>&1
slow_status=$?
check "a run whose server settles late ends 0 (ended $slow_status)" '[ $slow_status -eq 0 ]'
check "and records that server" 'server_runs'
run 120 --help > "$work/next.log" 2>&1; next_status=$?
check "the next run ends 0 without waiting (ended $next_status)" \
  '[ $next_status -eq 0 ] && ! grep -q "waiting for" "$work/next.log"'
[ $failures -eq $before ] || cat "$work/slow.log" "$work/next.log"
WINEPREFIX=$ZEVRIN_WINEPREFIX wineserver -k

# What Wine starts for its server's programs (services, the desktop window's process) goes
# with the server, not with the run that happened to need it first: ending that run's process
# group (Ctrl-C does) made every later run start it again. timeout leads a group of its own.
# Nor do they keep the folder it ran in (a removable disk could not be unmounted).
prefix_pids() {  # the pids of this prefix's processes whose command line holds $1
  pids_of_prefix "$ZEVRIN_WINEPREFIX" "$1"
}
keeper_programs() {  # the keeper programs on this prefix (not the scripts that start them)
  local p comm
  for p in $(prefix_pids zhost_desktop); do
    read -r comm 2>/dev/null < "/proc/$p/comm" && [ "$comm" = zhost_desktop.e ] && echo "$p"
  done
}
before=$failures
WINEPREFIX=$ZEVRIN_WINEPREFIX wineserver -w
mkdir "$work/here"
(cd "$work/here" && run 120 --help) > "$work/group.log" 2>&1
render -o "$work/group.png" --frames 0 >> "$work/group.log" 2>&1 &
group=$!
wait $group; group_status=$?
sleep 0.5
left=$(ps -eo pgid=,stat=,args= | awk -v g=$group '$1 == g && $2 !~ /^Z/')
check "the first render on a new server ends 0 (ended $group_status)" '[ $group_status -eq 0 ]'
check "and leaves nothing running in its process group (left: $left)" '[ -z "$left" ]'
kept=$(prefix_pids .)
held=$(for p in $kept; do
         [[ $(readlink "/proc/$p/cwd") == "$work/here"* ]] && tr '\0' ' ' < "/proc/$p/cmdline" | cut -c1-60
       done)
check "what the server keeps running ($(echo $kept | wc -w) processes) holds no run's folder (held by: $held)" \
  '[ -n "$kept" ] && [ -z "$held" ]'
[ $failures -eq $before ] || cat "$work/group.log"

# Wine closes its desktop a second after the last program ends, and every later run waited
# for a new desktop process: the server keeps it between runs.
before=$failures
sleep 3
# On a loaded machine the keeper program can take seconds to start and take the desktop over.
for _ in $(seq 300); do
  desktop=$(prefix_pids 'explorer.exe /desktop')
  [ -z "$desktop" ] || break
  sleep 0.1
done
run 120 --help > "$work/desktop.log" 2>&1
sleep 3
check "the desktop's process outlives the runs (before: $desktop, after: $(prefix_pids 'explorer.exe /desktop'))" \
  '[ -n "$desktop" ] && [ "$(prefix_pids "explorer.exe /desktop")" = "$desktop" ]'
[ $failures -eq $before ] || cat "$work/desktop.log"

# The server, its display and what keeps its desktop end once no run has come for the idle time.
before=$failures
WINEPREFIX=$ZEVRIN_WINEPREFIX wineserver -k
WINEPREFIX=$ZEVRIN_WINEPREFIX wineserver -w
ZEVRIN_WINE_IDLE=2 run 120 --help > "$work/idle.log" 2>&1
read -r _ _ _ idle_xvfb < "$ZEVRIN_WINEPREFIX/.zevrin-server"
for _ in $(seq 150); do
  [ -z "$(prefix_pids wineserver)$(prefix_pids zhost_desktop)" ] && ! kill -0 "$idle_xvfb" 2>/dev/null &&
    break
  sleep 0.1
done
left=$(prefix_pids wineserver)$(prefix_pids zhost_desktop)
check "an idle server ends with its keeper (left: $left)" '[ -z "$left" ]'
check "and its display" '! kill -0 "$idle_xvfb" 2>/dev/null'
check "and its record" '[ ! -f "$ZEVRIN_WINEPREFIX/.zevrin-server" ]'
[ $failures -eq $before ] || cat "$work/idle.log"
WINEPREFIX=$ZEVRIN_WINEPREFIX wineserver -k

# Everything the scripts started also ends when the prefix has gone (rm -rf build) or its lock
# file: the keeper could not read the lock file and left the server, its display and the keeper
# program running for ever. Moving the prefix away is its removal as the keeper sees it.
while read -r gone; do
  before=$failures
  WINEPREFIX=$ZEVRIN_WINEPREFIX wineserver -k
  WINEPREFIX=$ZEVRIN_WINEPREFIX wineserver -w
  # An idle time longer than the keeper program takes to start, so that the server is not
  # simply idle when its prefix goes; it ends once its lock file made anew has been idle.
  ZEVRIN_WINE_IDLE=20 run 120 --help > "$work/gone.log" 2>&1
  read -r gone_server _ _ gone_xvfb _ < "$ZEVRIN_WINEPREFIX/.zevrin-server"
  # The keeper program up first: a server that has no program on it ends by itself.
  for _ in $(seq 600); do
    [ -z "$(keeper_programs)" ] || break
    sleep 0.1
  done
  gone_pids=$(echo $gone_server $gone_xvfb $(prefix_pids zhost_desktop))
  case $gone in
    prefix) mv "$ZEVRIN_WINEPREFIX" "$ZEVRIN_WINEPREFIX.gone" ;;
    lock) rm "$ZEVRIN_WINEPREFIX/.zevrin-lock" ;;
  esac
  for _ in $(seq 600); do
    left=$(ps -o pid=,comm= -p "${gone_pids// /,}")
    [ -n "$left" ] || break
    sleep 0.1
  done
  [ $gone != prefix ] || mv "$ZEVRIN_WINEPREFIX.gone" "$ZEVRIN_WINEPREFIX"
  check "with its $gone removed, the server, its display and keeper end (left: $left)" '[ -z "$left" ]'
  [ $failures -eq $before ] || cat "$work/gone.log"
done <<'GONE'
prefix
lock
GONE

# A server that no record names, kept up by a keeper program that started it itself (Wine's
# loader starts a server when none runs): a run waited for it 38 minutes. It runs nothing for
# anyone, so it is stopped at once, its program with it.
before=$failures
WINEPREFIX=$ZEVRIN_WINEPREFIX wineserver -k
WINEPREFIX=$ZEVRIN_WINEPREFIX wineserver -w
rm -f "$ZEVRIN_WINEPREFIX/.zevrin-server"
(cd / && WINEPREFIX=$ZEVRIN_WINEPREFIX WINEDEBUG=-all exec setsid wine "$root/build/x64-2013/bin/zhost_desktop.exe") \
  </dev/null >/dev/null 2>&1 &
for _ in $(seq 600); do
  orphan=$(keeper_programs)
  [ -n "$orphan" ] && break
  sleep 0.1
done
# (The limit catches that wait only: at 4 to 5 times the cores runnable, stopping the server and
# starting a new one took past 100 s.)
run 300 --help > "$work/orphan.log" 2>&1; orphan_status=$?
check "a run beside a server that a stray keeper program holds ends 0 (ended $orphan_status)" \
  '[ -n "$orphan" ] && [ $orphan_status -eq 0 ] && grep -q "^usage" "$work/orphan.log"'
check "and says it stopped that server, ending its program ($orphan)" \
  'grep -q "stopping the Wine server" "$work/orphan.log" && [ -z "$(ps -o pid= -p "${orphan// /,}")" ]'
[ $failures -eq $before ] || cat "$work/orphan.log"

# The keeper ended when its server had gone and left its program running: one that started
# after that (slow to start on a loaded machine) started a server of its own and held it for
# good. A stand-in for wine starts the keeper program late, after the server was stopped.
before=$failures
WINEPREFIX=$ZEVRIN_WINEPREFIX wineserver -k
WINEPREFIX=$ZEVRIN_WINEPREFIX wineserver -w
mkdir -p "$work/slowwine"
printf '%s\n' '#!/bin/sh' 'case "$1" in *zhost_desktop.exe) touch "$MARK"; sleep 4 ;; esac' \
  'exec "$REAL" "$@"' > "$work/slowwine/wine"
chmod +x "$work/slowwine/wine"
REAL=$(command -v wine) MARK=$work/keeping PATH=$work/slowwine:$PATH run 120 --help \
  > "$work/late.log" 2>&1
for _ in $(seq 600); do
  [ -f "$work/keeping" ] && break
  sleep 0.1
done
WINEPREFIX=$ZEVRIN_WINEPREFIX wineserver -k
# Give-up bound: the stand-in's delay, the keeper's look every 2 s, a loaded machine.
for _ in $(seq 600); do
  left=$(prefix_pids zhost_desktop)$(prefix_pids wineserver)
  [ -n "$left" ] || break
  sleep 0.1
done
check "a keeper whose server has gone ends its program, and nothing is left (left: $left)" \
  '[ -f "$work/keeping" ] && [ -z "$left" ]'
[ $failures -eq $before ] || cat "$work/late.log"

# The keeper ended from outside (SIGTERM, as a shutdown or a user's kill sends it) ends its
# program on the way out: left running, that program held the server for good.
before=$failures
WINEPREFIX=$ZEVRIN_WINEPREFIX wineserver -k
WINEPREFIX=$ZEVRIN_WINEPREFIX wineserver -w
run 120 --help > "$work/term.log" 2>&1
for _ in $(seq 600); do
  term_program=$(keeper_programs)
  [ -n "$term_program" ] && break
  sleep 0.1
done
term_keeper=$(prefix_pids _wine_keep)
[ -z "$term_keeper" ] || kill -TERM $term_keeper
# Give-up bound: the keeper ends its program within 15 s.
for _ in $(seq 300); do
  left=$(keeper_programs)
  [ -z "$left" ] && break
  sleep 0.1
done
check "SIGTERM to the keeper ($term_keeper) ends its program ($term_program; left: $left)" \
  '[ -n "$term_keeper" ] && [ -n "$term_program" ] && [ -z "$left" ]'
[ $failures -eq $before ] || cat "$work/term.log"
WINEPREFIX=$ZEVRIN_WINEPREFIX wineserver -k

# zhost ui on a desktop (an Xvfb of the test's own stands in for it) opens its window there,
# and renders go on beside it on the server's own display: they waited for the window to close.
before=$failures
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/desk.num" </dev/null >/dev/null 2>&1 &
desk=$!
until [ -s "$work/desk.num" ] || ! kill -0 $desk 2>/dev/null; do sleep 0.05; done
DISPLAY=:$(cat "$work/desk.num") timeout -k 5 120 "$root/scripts/run.sh" ui "$work/scene.json" Ball \
  > "$work/desk.log" 2>&1 &
desk_ui=$!
for _ in $(seq 1200); do
  zhost_up ui && break
  kill -0 $desk_ui 2>/dev/null || break
  sleep 0.1
done
render -o "$work/beside.png" --frames 0 > "$work/beside.log" 2>&1 &
beside=$!
for _ in $(seq 600); do
  kill -0 $beside 2>/dev/null || break
  sleep 0.1
done
kill $beside 2>/dev/null
wait $beside; beside_status=$?
# (A zhost that ends meanwhile, another test's, has no files to read.)
ui_display=$(for p in $(pgrep -x zhost.exe); do
               tr '\0' '\n' 2>/dev/null < "/proc/$p/cmdline" | grep -qxF "$work/scene.json" &&
                 tr '\0' '\n' 2>/dev/null < "/proc/$p/environ" | grep '^DISPLAY='
             done)
check "a render beside a ui window on a desktop ends 0 (ended $beside_status)" \
  '[ $beside_status -eq 0 ] && [ -f "$work/beside.png" ] && ! grep -q "waiting for" "$work/beside.log"'
check "the ui window is on the desktop's display ($ui_display)" \
  '[ "$ui_display" = "DISPLAY=:$(cat "$work/desk.num")" ]'
[ $failures -eq $before ] || cat "$work/beside.log" "$work/desk.log"
kill -INT "$(cat /proc/$desk_ui/task/*/children)"
wait $desk_ui; desk_ui_status=$?
check "Ctrl-C to that run ends it with 130 (ended $desk_ui_status)" '[ $desk_ui_status -eq 130 ]'
kill $desk
WINEPREFIX=$ZEVRIN_WINEPREFIX wineserver -k

[ $failures -eq 0 ]
