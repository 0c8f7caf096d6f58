#!/usr/bin/env bash
# Ctrl-C, SIGTERM and SIGHUP at run.sh's steps before zhost (its build, a new prefix's set-up,
# the start of Wine's server) and at test.sh's build end the run with "interrupted" and 128 +
# the signal and leave nothing running; and a server no run started is stopped or waited for.
# Runs in prefixes of its own, so no one else's runs are touched; its build is a stand-in's, in
# a copy of the scripts of its own, so that runs of run.sh beside it see the real build as it is.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$root/build/x64-2013/run-signals-start-prefix
export ZEVRIN_WINEPREFIX=$prefix
export ZEVRIN_WINE_IDLE=60
unset DISPLAY
work=$(mktemp -d)
fresh=$root/build/x64-2013/run-signals-start-new-prefix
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
source "$root/tests/scripts/signal_cases.sh"
source "$root/tests/scripts/prefix_processes.sh"
prefix_pids() {  # the pids of the processes of prefix $1 whose command line holds $2
  if [ "$2" = . ]; then pids_of_prefix "$1"; else pids_of_prefix "$1" "$2"; fi
}
# The processes of prefix $1, each as "pid state command" on one line, for a check's text.
prefix_left() {
  local p
  for p in $(prefix_pids "$1" .); do
    ps -o pid=,stat=,args= -p "$p" 2>/dev/null | cut -c1-80 | tr '\n' ';'
  done
}

# The shared server up first.
run 600 --help > "$work/first.log" 2>&1 || { cat "$work/first.log"; exit 1; }

# The scripts in a checkout of their own whose builds are configured and never built, for the
# cases of a build: a stand-in ninja takes long there, and the real build is left as it is.
copy=$work/checkout
mkdir -p "$copy/scripts"
cp "$root/scripts/"*.sh "$copy/scripts/"
for b in x64-2013 x64-2012 x86-2013 x86-2012; do
  mkdir -p "$copy/build/$b"
  : > "$copy/build/$b/build.ninja"
done

# Ctrl-C while the build runs stops the build, and leaves no build stamp (a fake ninja stands in
# for a build that takes long).
before=$failures
stamp=$copy/build/x64-2013/.zevrin-run-built
mkdir -p "$work/slow"
printf '%s\n' '#!/bin/sh' 'echo $$ > "$NINJA_PID"' 'exec sleep 300' > "$work/slow/ninja"
chmod +x "$work/slow/ninja"
PATH=$work/slow:$PATH NINJA_PID=$work/ninja.pid $run_bg 600 "$copy/scripts/run.sh" --help > "$work/build.log" 2>&1 &
group=$!
while :; do
  [ -s "$work/ninja.pid" ] || ! kill -0 $group 2>/dev/null && break
  sleep 0.05
done
runsh=$(children $group)
kill -INT "$runsh"
wait $group; build_status=$?
ninja=$(cat "$work/ninja.pid")
check "Ctrl-C to run.sh during the build ends 130 (ended $build_status)" '[ $build_status -eq 130 ]'
# (run.sh ends once what it signalled has: one that has ended may wait a moment to be reaped.)
check "and stops the build" '[ -n "$ninja" ] && [ -z "$(ps -o stat= -p "$ninja" | grep -v Z)" ]'
check "and says so" 'grep -q "interrupted" "$work/build.log"'
check "and leaves no stamp of its own" '[ -n "$runsh" ] && [ ! -e "$stamp.$runsh" ] && [ ! -e "$stamp" ]'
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
WINEPREFIX=$prefix WINEDEBUG=-all timeout 600 wine 'C:\windows\system32\cmd.exe' /c "set /p line=" < "$work/hold" \
  > /dev/null 2>&1 &
held=$!
exec 7> "$work/hold"
held_pids() {  # cmd.exe's own process (the command that starts it names it too)
  local p
  for p in $(prefix_pids "$prefix" 'cmd\.exe'); do [ "$(cat /proc/$p/comm 2>/dev/null)" = cmd.exe ] && echo $p; done
}
for _ in $(seq 600); do [ -n "$(held_pids)" ] && break; sleep 0.05; done
# (The limits catch a hang only: at load 20 the wait, the new server and its warming took past two
# minutes.)
$run_bg 600 "$script" --help > "$work/held.log" 2>&1 &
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

# The wait for such a server was counted from its start: a first look at the machine's programs
# that took past the idle time (over a minute at 30 runnable on 8 cores: a readlink for each
# process) stopped the server, and the user's program with it, without a word of waiting. It is
# counted from that word. Here a look that takes 2 s stands in, with an idle time of 1 s, and a
# server that runs until stopped.
before=$failures
(export ZEVRIN_WINE_IDLE=1 WINEPREFIX=$prefix
 source "$root/scripts/common.sh"
 _proc_is() { [ ! -e "$work/slow.stopped" ]; }
 _wine_stop() { touch "$work/slow.stopped"; }
 _wine_programs() {
   echo look >> "$work/slow.looks"
   sleep 2
   wine_programs=("cmd.exe (4242)")
 }
 _wine_unrecorded $BASHPID) > "$work/slow.log" 2>&1
slow_waiting=$(grep -n "^waiting for the Wine server that something else started.*: it runs cmd.exe (4242); it is stopped in 1 s" "$work/slow.log" | cut -d: -f1)
slow_stopping=$(grep -n "^stopping the Wine server.*that something else started: it still runs cmd.exe (4242)" "$work/slow.log" | cut -d: -f1)
slow_looks=$(wc -l < "$work/slow.looks" 2>/dev/null || echo 0)
check "a server that runs a program, its first look taking past the idle time, is waited for, saying so, and stopped after a look past the wait ($slow_looks looks)" \
  '[ -n "$slow_waiting" ] && [ -n "$slow_stopping" ] && [ "$slow_waiting" -lt "$slow_stopping" ] && [ "$slow_looks" -ge 2 ] && [ -e "$work/slow.stopped" ]'
[ $failures -eq $before ] || cat "$work/slow.log"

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
  PATH=$work/slow:$PATH NINJA_PID=$work/ninja.pid $run_bg 600 "$copy/scripts/test.sh" \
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
