#!/usr/bin/env bash
# Ctrl-C, SIGTERM and SIGHUP end a run of run.sh with "interrupted" and 128 + the signal,
# whether the signal reaches the run's process group, run.sh alone or zhost alone, and at every
# step: the frames already written stay whole and the shared server serves the next run. Runs
# in prefixes of its own, so no one else's runs are touched.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$root/build/x64-2013/run-signals-test-prefix
export ZEVRIN_WINEPREFIX=$prefix
export ZEVRIN_WINE_IDLE=60
unset DISPLAY
work=$(mktemp -d)
fresh=$root/build/x64-2013/run-signals-new-prefix
# What a case left of prefix $1 (its server, the server's display, programs on it) ends now,
# so that a case that failed leaves nothing for the next.
end_left() {
  local p
  WINEPREFIX=$1 wineserver -k 2>/dev/null
  for p in $(prefix_pids "$1" .); do kill -9 "$p" 2>/dev/null; done
}
cleanup() {
  end_left "$fresh"
  end_left "$prefix"
  rm -rf "$work" "$fresh"
}
trap cleanup EXIT
cp "$root/examples/toon.json" "$work/scene.json"
failures=0
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
# A run that hangs is ended and fails. timeout leads a process group of its own (the run's,
# as a terminal's Ctrl-C would reach it), and run.sh under it takes signals as from a terminal
# (a command put in the background by a script ignores SIGINT). In the background, run_bg's pid
# is timeout's: a function would run in a shell of its own.
run() { timeout -k 5 "$1" "$root/scripts/run.sh" "${@:2}"; }
run_bg="timeout -k 5"
script=$root/scripts/run.sh

# (The kernel's list ends in a space: unquoted, echo drops it, or "$stamp.$pid " names nothing.)
children() { echo $(cat /proc/"$1"/task/*/children 2>/dev/null); }
# The pid of the zhost.exe whose command line holds $1.
zhost_pid() {
  local p comm
  for p in /proc/[0-9]*; do
    read -r comm 2>/dev/null < "$p/comm" && [ "$comm" = zhost.exe ] || continue
    tr '\0' ' ' 2>/dev/null < "$p/cmdline" | grep -qF -- "$1" && { echo "${p#/proc/}"; return 0; }
  done
  return 1
}
# A terminal's Ctrl-C (SIGINT to the run's process group $3) $2 seconds after the zhost whose
# command line holds $1 appears, unless the run has ended first; sent says whether it went.
int_group_after() {
  local zhost=
  while [ -z "$zhost" ] && kill -0 "$3" 2>/dev/null; do
    zhost=$(zhost_pid "$1") || sleep 0.02
  done
  sleep "$2"
  sent=no
  if [ -n "$zhost" ] && kill -0 "$zhost" 2>/dev/null && kill -s INT -- "-$3" 2>/dev/null; then sent=yes; fi
}
prefix_pids() {  # the pids of the processes of prefix $1 whose command line holds $2
  local p
  for p in $(pgrep -f "$2"); do
    tr '\0' '\n' 2>/dev/null < "/proc/$p/environ" | grep -qxF "WINEPREFIX=$1" && echo "$p"
  done
}
# The processes of prefix $1, each as "pid state command" on one line, for a check's text.
prefix_left() {
  local p
  for p in $(prefix_pids "$1" .); do
    ps -o pid=,stat=,args= -p "$p" 2>/dev/null | cut -c1-80 | tr '\n' ';'
  done
}
# Whether every file named is a whole PNG: its chunks, each with its length, up to IEND.
whole_pngs() {
  python3 - "$@" <<'EOF'
import struct, sys
for name in sys.argv[1:]:
    data = open(name, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        sys.exit(f"{name}: no PNG signature")
    at = 8
    while True:
        if at + 8 > len(data):
            sys.exit(f"{name}: cut short")
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        at += 12 + size
        if kind == b"IEND":
            break
    if at != len(data):
        sys.exit(f"{name}: cut short or followed by {len(data) - at} bytes")
EOF
}

# The handler signals a step's processes one by one, and one may end on its own first (a
# compiler that took the Ctrl-C itself): under set -e the failed kill ended run.sh with 1 and
# no word.
out=$(bash -c 'set -euo pipefail; source "$1/scripts/common.sh"; _signal_tree TERM 2147483646; echo went on' \
  - "$root" 2>&1)
check "a signal to a process already gone leaves the handler going ($out)" '[ "$out" = "went on" ]'

# The shared server up first, so that each case below starts zhost at once.
run 600 --help > "$work/first.log" 2>&1 || { cat "$work/first.log"; exit 1; }

# An animation interrupted once its first frame is written, by each signal, sent where a user's
# Ctrl-C, a kill or a closed terminal sends it. Ctrl-C reported a crash and ended 1; SIGINT to
# run.sh alone went unheeded (the render ran on and ended 0).
while read -r name target sig want; do
  before=$failures
  $run_bg 600 "$script" render "$work/scene.json" --size 64x48 -q --frames 0-199 -o "$work/$name.png" \
    > "$work/$name.log" 2>&1 &
  group=$!
  while :; do
    [ -f "$work/${name}0000.png" ] || ! kill -0 $group 2>/dev/null && break
    sleep 0.05
  done
  runsh=$(children $group)
  zhost=$(zhost_pid "$work/$name.png")
  case $target in
    group) kill -s "$sig" -- -$group ;;
    run.sh) kill -s "$sig" "$runsh" ;;
    zhost) kill -s "$sig" "$zhost" ;;
  esac
  wait $group; status=$?
  frames=("$work/$name"0*.png)
  check "$sig to $target: the run ends $want (ended $status)" '[ $status -eq $want ]'
  check "$sig to $target: and says it was interrupted" \
    'grep -q "interrupted" "$work/$name.log" && ! grep -q "did not end by itself" "$work/$name.log"'
  # (zhost may end a moment after the run that waited for it has.)
  for _ in $(seq 200); do kill -0 "$zhost" 2>/dev/null || break; sleep 0.05; done
  check "$sig to $target: zhost stopped (${#frames[@]} frames of 200)" \
    '[ ${#frames[@]} -lt 200 ] && ! kill -0 "$zhost" 2>/dev/null'
  check "$sig to $target: the frames written are whole" 'whole_pngs "${frames[@]}"'
  # Ctrl-C to zhost: it stops the render itself, its threads joined; ended from the Ctrl-C's
  # own thread instead, it hung now and then (3 runs of 36) in the library shutdown.
  if [ "$target $sig" = "zhost INT" ]; then
    check "$sig to $target: zhost stops the render itself" 'grep -q "^zhost: interrupted" "$work/$name.log"'
  fi
  [ $failures -eq $before ] || cat "$work/$name.log"
done <<'CASES'
groupint group INT 130
scriptint run.sh INT 130
scriptterm run.sh TERM 143
scripthup run.sh HUP 129
zhostint zhost INT 130
zhostterm zhost TERM 143
CASES

run 600 --help > "$work/after.log" 2>&1; after_status=$?
check "the next run on the server ends 0 (ended $after_status)" \
  '[ $after_status -eq 0 ] && ! grep -q "waiting for" "$work/after.log"'

# A terminal's Ctrl-C during `ui --screenshot`, at moments from zhost's start to its end: the
# system's ending, run from the Ctrl-C's thread while the windows' thread held its locks, hung
# for good (2 of 4 tries) or took seconds; in zhost's first moments, while Wine still loads it,
# Wine's own ending aborted in its C library's heap and hung. It ends "interrupted" with 130
# (or, when the signal came after it was done, with its screenshot written); a run still there
# two minutes on has hung.
for delay in 0.1 0.15 0.2 0.25 0.3 0.4 0.6 0.8; do
  before=$failures
  rm -f "$work/shot.png"
  timeout -k 5 120 "$script" ui "$work/scene.json" Skin --screenshot "$work/shot.png" > "$work/ui.log" 2>&1 &
  group=$!
  int_group_after "$work/shot.png" "$delay" $group
  start=$(date +%s%N)
  wait $group; ui_status=$?
  took=$((($(date +%s%N) - start) / 1000000))
  check "Ctrl-C to the run $delay s into ui --screenshot (sent: $sent) ends 130, or 0 with the screenshot once done (ended $ui_status, $took ms after the signal)" \
    '{ [ $ui_status -eq 130 ] && grep -q "interrupted" "$work/ui.log"; } || { [ $ui_status -eq 0 ] && whole_pngs "$work/shot.png"; }'
  [ $failures -eq $before ] || cat "$work/ui.log"
done

# Ctrl-C to zhost while the lines of a heavy frame are drawn (the example scene with brushes 40 pixels
# wide at over-sampling 4, each stroke seconds long): the drawing went on to its end, 6.6 to 12 s
# (zhost's abort callback never said stop, and a stroke was looked at only before it began).
# The drawing stops in the unit it was in; the time from the signal to the end is printed, not
# judged (the machine may be loaded).
before=$failures
python3 - "$root/examples/example.json" "$work/heavy.json" <<'EOF2'
import json, sys
scene = json.load(open(sys.argv[1]))
scene["render"]["supersample"] = 1
effect = scene["effects"][0]
effect["params"]["overSampling"] = 4
for brush in effect["calls"][0]["args"][0][0]["lists"]["visibleBrushes"]:
    brush["params"]["size"] = 40
json.dump(scene, open(sys.argv[2], "w"))
EOF2
cp -r "$root/examples/meshes" "$work/"
$run_bg 600 "$script" render "$work/heavy.json" --size 960x540 -v -o "$work/heavy.png" > "$work/heavy.log" 2>&1 &
group=$!
# The build's line comes once the strokes are linked, as the drawing starts.
while :; do
  grep -q '^lines: t=0 "' "$work/heavy.log" || ! kill -0 $group 2>/dev/null && break
  sleep 0.05
done
# To zhost alone: run.sh, given the group's Ctrl-C, ends zhost itself.
zhost=$(zhost_pid "$work/heavy.png")
start=$(date +%s%N)
kill -s INT "$zhost"
wait $group; heavy_status=$?
took=$((($(date +%s%N) - start) / 1000000))
drawn=$(sed -n 's/^lines: t=0 draw .*, \([0-9]*\) of \([0-9]*\) units.*/\1 \2/p' "$work/heavy.log")
check "Ctrl-C while a heavy frame's lines are drawn ends 130 (ended $heavy_status, $took ms after the signal)" \
  '[ $heavy_status -eq 130 ]'
check "and says it was interrupted" 'grep -q "^zhost: interrupted" "$work/heavy.log"'
check "and the drawing stopped where it was (units drawn, of all: ${drawn:-none})" \
  '[ -n "$drawn" ] && [ ${drawn% *} -lt ${drawn#* } ] && [ ! -e "$work/heavy.png" ]'
[ $failures -eq $before ] || cat "$work/heavy.log"

# A terminal's Ctrl-C at moments from zhost's start through a frame whose file output writes an
# EPS over an older one: the EPS of a frame that is dropped was written anyway, empty of its
# lines or whole after "interrupted"; sent to zhost in its first moments, while Wine still
# loaded it, Wine's own ending hung in its C library's heap. The run ends 130 with the old EPS
# in place, or with the new one whole and listed as written (0, or 130 when the signal came
# once the frame was done), and within two minutes.
before=$failures
python3 - "$root/examples/example.json" "$work/eps.json" "Z:$work/lines.eps" <<'EOF2'
import json, sys
scene = json.load(open(sys.argv[1]))
scene["effects"].append({"class": "Zevrin3_Fileout", "params": {"fileType": 1, "fileName": sys.argv[3]}})
json.dump(scene, open(sys.argv[2], "w"))
EOF2
for delay in 0.1 0.12 0.15 0.2 0.25 0.3 0.4; do
  echo "the old file" > "$work/lines.eps"
  timeout -k 5 120 "$script" render "$work/eps.json" --size 160x120 -o "$work/eps.png" > "$work/eps.log" 2>&1 &
  group=$!
  int_group_after "$work/eps.png" "$delay" $group
  wait $group; eps_status=$?
  eps=$(head -c 4 "$work/lines.eps"; echo "/$(tail -c 7 "$work/lines.eps" | tr -d '\r\n')")
  check "Ctrl-C to the run $delay s into a render writing an EPS (sent: $sent) ends 130 with the old EPS, or with the new one listed (ended $eps_status, EPS: $eps)" \
    '{ [ $eps_status -eq 130 ] && [ "$(cat "$work/lines.eps")" = "the old file" ]; } ||
     { { [ $eps_status -eq 0 ] || [ $eps_status -eq 130 ]; } && [ "$eps" = "%!PS/%%EOF" ] &&
       grep -q "wrote .*lines.eps" "$work/eps.log"; }'
  [ $failures -eq $before ] || { cat "$work/eps.log"; break; }
done

# Ctrl-C while the build runs stops the build, and leaves the build stamp as it was (a fake
# ninja stands in for a build that takes long).
before=$failures
stamp=$root/build/x64-2013/.zevrin-run-built
mkdir -p "$work/slow"
printf '%s\n' '#!/bin/sh' 'echo $$ > "$NINJA_PID"' 'exec sleep 300' > "$work/slow/ninja"
chmod +x "$work/slow/ninja"
cp -p "$stamp" "$work/stamp"
rm -f "$stamp"
PATH=$work/slow:$PATH NINJA_PID=$work/ninja.pid $run_bg 600 "$script" --help > "$work/build.log" 2>&1 &
group=$!
while :; do
  [ -s "$work/ninja.pid" ] || ! kill -0 $group 2>/dev/null && break
  sleep 0.05
done
runsh=$(children $group)
kill -INT "$runsh"
wait $group; build_status=$?
cp -p "$work/stamp" "$stamp"
ninja=$(cat "$work/ninja.pid")
check "Ctrl-C to run.sh during the build ends 130 (ended $build_status)" '[ $build_status -eq 130 ]'
# (run.sh ends once what it signalled has: one that has ended may wait a moment to be reaped.)
check "and stops the build" '[ -n "$ninja" ] && [ -z "$(ps -o stat= -p "$ninja" | grep -v Z)" ]'
check "and says so" 'grep -q "interrupted" "$work/build.log"'
check "and leaves no stamp of its own" '[ -n "$runsh" ] && [ ! -e "$stamp.$runsh" ]'
[ $failures -eq $before ] || cat "$work/build.log"

# Ctrl-C while a new prefix is set up (wineboot's half minute): it was swallowed, and zhost ran
# once the set-up was done; then it ended the run with no word (the set-up's output, thrown
# away, took the message with it). The half-made server goes (a next run would wait for it, or take
# it as running), and the next run sets the prefix up and ends 0.
before=$failures
rm -rf "$fresh"
ZEVRIN_WINEPREFIX=$fresh $run_bg 600 "$script" --help > "$work/fresh.log" 2>&1 &
group=$!
while :; do
  grep -q "setting up Wine" "$work/fresh.log" || ! kill -0 $group 2>/dev/null && break
  sleep 0.05
done
sleep 2
kill -INT "$(children $group)"
SECONDS=0
wait $group; fresh_status=$?
took=$SECONDS
# At once: the display's watcher polls its server each second, and a run that ended before
# it had gone left it running (caught one time in three after a second's grace).
left=$(prefix_left "$fresh")
check "Ctrl-C during the set-up of a new prefix ends 130 (ended $fresh_status)" '[ $fresh_status -eq 130 ]'
check "without starting zhost (took $took s)" '! grep -q "^usage" "$work/fresh.log"'
check "and says so" 'grep -q "run.sh: interrupted" "$work/fresh.log"'
check "and leaves nothing of the prefix running (left: $left)" '[ -z "$left" ]'
ZEVRIN_WINEPREFIX=$fresh run 600 --help > "$work/fresh2.log" 2>&1; fresh2_status=$?
check "the next run on that prefix ends 0 (ended $fresh2_status)" \
  '[ $fresh2_status -eq 0 ] && grep -q "^usage" "$work/fresh2.log"'
[ $failures -eq $before ] || cat "$work/fresh.log" "$work/fresh2.log"
end_left "$fresh"

# Ctrl-C while Wine's server starts (`wineserver -p` gets it too, and ends as if it had failed):
# it ended the run with 1 and "Wine's server did not start". A stand-in lets the real server
# start and then waits, so that the Ctrl-C lands there.
before=$failures
end_left "$prefix"
WINEPREFIX=$prefix wineserver -w
mkdir -p "$work/slowserver"
printf '%s\n' '#!/bin/sh' \
  'case "$1" in -p*) "$REAL" "$@"; touch "$MARK"; exec sleep 900 ;; esac' \
  'exec "$REAL" "$@"' > "$work/slowserver/wineserver"
chmod +x "$work/slowserver/wineserver"
REAL=$(command -v wineserver) MARK=$work/serving PATH=$work/slowserver:$PATH \
  $run_bg 600 "$script" --help > "$work/serving.log" 2>&1 &
group=$!
while :; do
  [ -f "$work/serving" ] || ! kill -0 $group 2>/dev/null && break
  sleep 0.05
done
kill -INT -- -$group
wait $group; serving_status=$?
left=$(prefix_left "$prefix")
check "Ctrl-C while Wine's server starts ends 130 (ended $serving_status)" '[ $serving_status -eq 130 ]'
check "and says it was interrupted" \
  'grep -q "run.sh: interrupted" "$work/serving.log" && ! grep -q "did not start" "$work/serving.log"'
check "and leaves nothing of the prefix running (left: $left)" '[ -z "$left" ]'
[ $failures -eq $before ] || cat "$work/serving.log"
end_left "$prefix"

# A server that no record names and that runs nothing for anyone (as a start cut short leaves
# one, with no end of its own): the next run waited for it to end, 300 s or for good. It is
# stopped at once, and the run goes on.
before=$failures
WINEPREFIX=$prefix wineserver -p
run 600 --help > "$work/unrecorded.log" 2>&1; unrecorded_status=$?
check "a run after a server no run started ends 0 (ended $unrecorded_status)" \
  '[ $unrecorded_status -eq 0 ] && grep -q "^usage" "$work/unrecorded.log"'
check "and says it stopped that server at once" \
  'grep -q "stopping the Wine server.*: no program runs on it" "$work/unrecorded.log"'
[ $failures -eq $before ] || cat "$work/unrecorded.log"
WINEPREFIX=$prefix wineserver -k

# The same server started a moment before the run's start: `wineserver -p` returns before its
# server takes the prefix, and a start that missed it failed with "Wine's server did not start"
# once that server had. run.sh's own steps before the start hide the gap on an idle machine, not
# on a busy one: the start called at once shows it.
before=$failures
for round in 1 2 3; do  # (a start that misses it does not always lose)
  WINEPREFIX=$prefix wineserver -w
  WINEPREFIX=$prefix wineserver -p
  (source "$root/scripts/common.sh" && wine_env "$prefix" && wine_session) > "$work/sudden.log" 2>&1
  sudden_status=$?
  check "a start a moment after a server no run started ends 0 (round $round, ended $sudden_status)" \
    '[ $sudden_status -eq 0 ] && grep -q "stopping the Wine server.*: no program runs on it" "$work/sudden.log"'
  [ $failures -eq $before ] || { cat "$work/sudden.log"; break; }
  end_left "$prefix"
done
end_left "$prefix"

# A server that something else starts between the start's look and its own `wineserver -p`
# (a Wine program run by hand at that moment) refuses the run's: a stand-in starts one there.
# It is taken as a server no run started, and the start tried once more.
before=$failures
WINEPREFIX=$prefix wineserver -k
WINEPREFIX=$prefix wineserver -w
mkdir -p "$work/rival"
printf '%s\n' '#!/bin/sh' \
  'case "$1" in -p?*) [ -e "$MARK" ] || { touch "$MARK"; "$REAL" -p; } ;; esac' \
  'exec "$REAL" "$@"' > "$work/rival/wineserver"
chmod +x "$work/rival/wineserver"
(export REAL=$(command -v wineserver) MARK=$work/rival.started PATH=$work/rival:$PATH &&
   source "$root/scripts/common.sh" && wine_env "$prefix" && wine_session) > "$work/rival.log" 2>&1
rival_status=$?
check "a start refused by a server started meanwhile tries again and ends 0 (ended $rival_status)" \
  '[ $rival_status -eq 0 ] && [ -e "$work/rival.started" ] && grep -q "stopping the Wine server.*: no program runs on it" "$work/rival.log"'
[ $failures -eq $before ] || cat "$work/rival.log"
end_left "$prefix"

# A server no run started that runs a program for someone (cmd.exe, reading a pipe the test
# holds open) is waited for, naming the program, and stopped only once the program has ended.
before=$failures
WINEPREFIX=$prefix wineserver -p
mkfifo "$work/hold"
# (Named by its path: "wine cmd" would run it through start.exe, a second program.)
WINEPREFIX=$prefix WINEDEBUG=-all timeout 120 wine 'C:\windows\system32\cmd.exe' /c "set /p line=" < "$work/hold" \
  > /dev/null 2>&1 &
held=$!
exec 7> "$work/hold"
held_pids() {  # cmd.exe's own process (the command that starts it names it too)
  local p
  for p in $(prefix_pids "$prefix" 'cmd\.exe'); do [ "$(cat /proc/$p/comm 2>/dev/null)" = cmd.exe ] && echo $p; done
}
for _ in $(seq 600); do [ -n "$(held_pids)" ] && break; sleep 0.05; done
$run_bg 120 "$script" --help > "$work/held.log" 2>&1 &
runner=$!
for _ in $(seq 2400); do
  grep -q "waiting for the Wine server" "$work/held.log" || ! kill -0 $runner 2>/dev/null && break
  sleep 0.05
done
(echo done >&7) 2>/dev/null  # (a subshell: with cmd.exe gone, the pipe's SIGPIPE ends only it)
exec 7>&-
wait $runner; held_status=$?
wait $held; held_program=$?
check "a run after a server no run started that runs a program ends 0 (ended $held_status)" \
  '[ $held_status -eq 0 ] && grep -q "^usage" "$work/held.log"'
check "and waited for that program, naming it" \
  'grep -q "waiting for the Wine server that something else started.*: it runs .*cmd.exe ([0-9]*)[ ;]" "$work/held.log"'
check "which ended by itself (ended $held_program)" '[ $held_program -eq 0 ]'
[ $failures -eq $before ] || cat "$work/held.log"
WINEPREFIX=$prefix wineserver -k

# SIGTERM to test.sh (or Ctrl-C to its group) during its build: it ended 143, and its ninja
# and the compilers went on. A stand-in ninja, with a child for a compiler, stands in for a
# build that takes long; test.sh ends only once both have.
while read -r target sig want; do
  before=$failures
  rm -f "$work/ninja.pid" "$work/ninja.pid.child"
  # (As ninja does, it passes a signal on to its compilers.)
  printf '%s\n' '#!/bin/sh' 'case "$1" in --version) echo 1.11.1; exit 0 ;; esac' \
    'echo $$ > "$NINJA_PID"' 'sleep 300 & child=$!; echo $child > "$NINJA_PID.child"' \
    'trap "kill \$child; exit 1" INT TERM HUP' 'wait' 'exit 1' > "$work/slow/ninja"
  chmod +x "$work/slow/ninja"
  PATH=$work/slow:$PATH NINJA_PID=$work/ninja.pid $run_bg 600 "$root/scripts/test.sh" \
    > "$work/test-$sig.log" 2>&1 &
  group=$!
  while :; do
    [ -s "$work/ninja.pid.child" ] || ! kill -0 $group 2>/dev/null && break
    sleep 0.05
  done
  case $target in
    group) kill -s "$sig" -- -$group ;;
    test.sh) kill -s "$sig" "$(children $group)" ;;
  esac
  wait $group; test_status=$?
  # (One that has ended may wait a moment to be reaped: it counts as ended.)
  build_left=$(ps -o pid=,stat=,args= -p "$(cat "$work/ninja.pid"),$(cat "$work/ninja.pid.child")" |
               awk '$2 !~ /^Z/')
  check "$sig to $target during its build ends $want (ended $test_status)" '[ $test_status -eq $want ]'
  check "and says so" 'grep -q "test.sh: interrupted" "$work/test-$sig.log"'
  check "and its build has ended with it (left: $build_left)" \
    '[ -s "$work/ninja.pid.child" ] && [ -z "$build_left" ]'
  [ $failures -eq $before ] || cat "$work/test-$sig.log"
done <<'CASES'
test.sh TERM 143
group INT 130
CASES

[ $failures -eq 0 ]
