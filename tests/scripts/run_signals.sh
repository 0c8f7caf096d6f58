#!/usr/bin/env bash
# Ctrl-C, SIGTERM and SIGHUP end a run of run.sh with "interrupted" and 128 + the signal,
# whether the signal reaches the run's process group, run.sh alone or zhost alone, and at each
# moment of zhost's run: the frames already written stay whole and the shared server serves the
# next run. (The steps before zhost: run_signals_start.sh; zhost's writes: run_signals_writes.sh.)
# Runs in a prefix of its own, so no one else's runs are touched.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$root/build/x64-2013/run-signals-test-prefix
export ZEVRIN_WINEPREFIX=$prefix
export ZEVRIN_WINE_IDLE=60
unset DISPLAY
work=$(mktemp -d)
# What a case left of the prefix (its server, the server's display, programs on it) ends now.
cleanup() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
cp "$root/examples/toon.json" "$work/scene.json"
source "$root/tests/scripts/signal_cases.sh"
# The pid of the zhost.exe the run under process group $1 (timeout's) runs: run.sh's child.
zhost_of() {
  local r z comm
  for r in $(children "$1"); do
    for z in $(children "$r"); do
      read -r comm 2>/dev/null < "/proc/$z/comm" && [ "$comm" = zhost.exe ] && { echo "$z"; return 0; }
    done
  done
  return 1
}
# The same where the run must have its zhost by now (its frame's lines are drawn), looked for
# again for a while: the kernel's list of a process's children can miss one while another of
# them ends (a case once found no zhost there). (Not in the polls that time zhost's appearance:
# a look that waits would move their moments.)
zhost_now() {
  local tries
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    zhost_of "$1" && return 0
    kill -0 "$1" 2>/dev/null || return 1
    nap 0.05
  done
  return 1
}
# A terminal's Ctrl-C (SIGINT to the run's process group $2) $1 seconds after its zhost
# appears, unless the run has ended first; sent says whether it went.
int_group_after() {
  local zhost=
  while [ -z "$zhost" ] && kill -0 "$2" 2>/dev/null; do
    zhost=$(zhost_of "$2") || sleep 0.02
  done
  sleep "$1"
  sent=no
  if [ -n "$zhost" ] && kill -0 "$zhost" 2>/dev/null && kill -s INT -- "-$2" 2>/dev/null; then sent=yes; fi
}
# The moments of a run to send a Ctrl-C at: fractions of its own span from zhost's appearance to its
# end, measured by running it unsignalled (CMD... in the background as the cases run it), so
# that every moment exists on a quiet machine and on a loaded one alike. The shortest of three
# runs: a first run after a build (fonts, caches) took longer than the ones after it, and its
# last moments came after they had ended.
moments_of() {
  local zhost group start took span= run
  for run in 1 2 3; do
    zhost=
    "$@" > /dev/null 2>&1 &
    group=$!
    while [ -z "$zhost" ] && kill -0 "$group" 2>/dev/null; do
      zhost=$(zhost_of "$group") || sleep 0.01
    done
    start=$(date +%s%N)
    wait "$group"
    took=$((($(date +%s%N) - start) / 1000000))
    [ -n "$span" ] && [ "$span" -le "$took" ] || span=$took
  done
  moments=()
  local f
  for f in 5 15 25 40 55 70 85; do moments+=("$(printf '%d.%03d' $((span * f / 100 / 1000)) $((span * f / 100 % 1000)))"); done
  echo "the run's span from zhost's appearance: $span ms; Ctrl-C at ${moments[*]} s"
}
# A moment (in s, as moments_of writes them) a quarter sooner: a run that ended before its moment
# is tried again at it, so that a late moment still falls inside a run that went quicker than
# the ones measured (the load changes as the cases run).
sooner() {
  local ms=$((10#${1%.*} * 1000 + 10#${1#*.}))
  ms=$((ms * 3 / 4))
  printf '%d.%03d' $((ms / 1000)) $((ms % 1000))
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
  zhost=$(zhost_now $group)
  case $target in
    group) kill -s "$sig" -- -$group ;;
    run.sh) kill -s "$sig" "$runsh" ;;
    zhost) kill -s "$sig" "$zhost" ;;
  esac
  wait $group; status=$?
  frames=("$work/$name"0*.png)
  check "$sig to $target: the run ends $want (ended $status)" '[ $status -eq $want ]'
  check "$sig to $target: and says it was interrupted" \
    'grep -q "interrupted" "$work/$name.log" && ! grep -q "did not end" "$work/$name.log"'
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
moments_of timeout -k $kill_after 120 "$script" ui "$work/scene.json" Skin --screenshot "$work/shot.png"
for delay in "${moments[@]}"; do
  before=$failures
  # (A run that ended before the moment is tried again, sooner: the case fails unless the signal
  # went.)
  for try in 1 2 3; do
    rm -f "$work/shot.png"
    timeout -k $kill_after 120 "$script" ui "$work/scene.json" Skin --screenshot "$work/shot.png" > "$work/ui.log" 2>&1 &
    group=$!
    int_group_after "$delay" $group
    start=$(date +%s%N)
    wait $group; ui_status=$?
    took=$((($(date +%s%N) - start) / 1000000))
    [ "$sent" = no ] || break
    delay=$(sooner "$delay")
  done
  check "Ctrl-C to the run $delay s into ui --screenshot (sent: $sent, try $try) ends 130, or 0 with the screenshot once done (ended $ui_status, $took ms after the signal)" \
    '[ "$sent" = yes ] && ! grep -q "did not end within" "$work/ui.log" &&
     { { [ $ui_status -eq 130 ] && grep -q "interrupted" "$work/ui.log"; } || { [ $ui_status -eq 0 ] && whole_pngs "$work/shot.png"; }; }'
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
# (Again, up to three tries, when zhost had ended before the signal went: on a loaded machine
# the poll can see the drawing's start only after its end.)
# heavy_drawing NAME: the heavy frame's run started in the background (its group in group),
# writing $work/NAME.png and its words to $work/NAME.log, and waited for until its lines are
# being drawn or it has ended. (The build's line comes once the strokes are linked, as the
# drawing starts.)
heavy_drawing() {
  $run_bg 600 "$script" render "$work/heavy.json" --size 960x540 -v -o "$work/$1.png" > "$work/$1.log" 2>&1 &
  group=$!
  while :; do
    grep -q '^lines: t=0 "' "$work/$1.log" || ! kill -0 $group 2>/dev/null && break
    sleep 0.05
  done
}
for try in 1 2 3; do
  heavy_drawing heavy
  # To zhost alone: run.sh, given the group's Ctrl-C, ends zhost itself.
  zhost=$(zhost_now $group)
  start=$(date +%s%N)
  sent=no
  [ -z "$zhost" ] || ! kill -s INT "$zhost" 2>/dev/null || sent=yes
  wait $group; heavy_status=$?
  took=$((($(date +%s%N) - start) / 1000000))
  [ $sent = no ] && [ $try -lt 3 ] && rm -f "$work/heavy.png" || break
done
drawn=$(sed -n 's/^lines: t=0 draw .*, \([0-9]*\) of \([0-9]*\) units.*/\1 \2/p' "$work/heavy.log")
check "Ctrl-C while a heavy frame's lines are drawn (sent: $sent, try $try) ends 130 (ended $heavy_status, $took ms after the signal)" \
  '[ $sent = yes ] && [ $heavy_status -eq 130 ]'
check "and says it was interrupted" 'grep -q "^zhost: interrupted" "$work/heavy.log"'
check "and the drawing stopped where it was (units drawn, of all: ${drawn:-none})" \
  '[ -n "$drawn" ] && [ ${drawn% *} -lt ${drawn#* } ] && [ ! -e "$work/heavy.png" ]'
[ $failures -eq $before ] || cat "$work/heavy.log"

# Whether process $1 runs (one ended but not yet reaped counts as ended: once run.sh has gone,
# zhost is reaped by whoever takes orphans, maybe seconds later).
runs() {
  local stat
  read -r stat 2>/dev/null < "/proc/$1/stat" || return 1
  [[ ${stat##*) } == [^ZX]* ]]
}

# A kill of the run, which no trap sees (SIGKILL to run.sh, or to its process group as
# `timeout -s KILL`, a cancelled job or an IDE's stop button sends it), while a heavy frame's
# lines are drawn: zhost, in a session of its own, ran on for seconds, wrote the frame ("wrote"
# after the run had ended 137) and left its status file in the prefix. It takes the run's end as
# its own Ctrl-C: it ends within a few seconds, the file keeps its old bytes (or is whole), no
# "wrote" comes after, and nothing of the run is left in the prefix. The time from the kill to
# zhost's end is printed.
while read -r target; do
  before=$failures
  # (Again, up to three tries, when the frame was written before the kill went, as above.)
  for try in 1 2 3; do
    echo "the old file" > "$work/killed.png"
    heavy_drawing killed
    runsh=$(children $group)
    zhost=$(zhost_now $group)
    early=$(grep -c "^wrote" "$work/killed.log")
    start=$(date +%s%N)
    case $target in
      run.sh) kill -s KILL "$runsh" ;;
      group) kill -s KILL -- -$group ;;
    esac
    wait $group 2>/dev/null
    [ "$early" -gt 0 ] && [ $try -lt 3 ] || break
    for _ in $(seq 200); do runs "$zhost" || break; sleep 0.05; done
  done
  said=$(stat -c %s "$work/killed.log")
  # Give-up bound: the run gives an interrupted zhost 10 s.
  for _ in $(seq 200); do runs "$zhost" || break; sleep 0.05; done
  took=$((($(date +%s%N) - start) / 1000000))
  ran_on=$(runs "$zhost" && echo yes || echo no)
  # (Once zhost has ended: a line written just before its end is in the file.)
  after=$(tail -c +$((said + 1)) "$work/killed.log" | tr '\n' '|')
  left=$(ls -A "$prefix" | grep -F ".$runsh" | tr '\n' ' ')$(find "$prefix" -maxdepth 2 -type p)
  check "SIGKILL to $target as a frame's lines are drawn (try $try): zhost ($zhost) ends within 10 s (ended: $([ $ran_on = no ] && echo "$took ms after the kill" || echo no))" \
    '[ -n "$zhost" ] && [ $ran_on = no ]'
  check "SIGKILL to $target: no \"wrote\" after the run's end (after it: ${after:-nothing})" \
    '! grep -q "^wrote" "$work/killed.log"'
  check "SIGKILL to $target: the output keeps its old bytes, or is whole" \
    '[ "$(cat "$work/killed.png")" = "the old file" ] || whole_pngs "$work/killed.png"'
  check "SIGKILL to $target: nothing of the run left in the prefix (left: ${left:-nothing})" '[ -z "$left" ]'
  [ $failures -eq $before ] || cat "$work/killed.log"
done <<'CASES'
run.sh
group
CASES

python3 - "$root/examples/toon.json" "$work/large.json" <<'EOF2'
import json, sys
scene = json.load(open(sys.argv[1]))
scene["render"]["supersample"] = 1
json.dump(scene, open(sys.argv[2], "w"))
EOF2
# term_as_png_made SIZE: renders that scene at SIZE x SIZE into $work/large.png (old bytes
# first) and sends SIGTERM to run.sh (handed to zhost as its Ctrl-C) as the frame's PNG is under
# way. zhost, asked to, holds the PNG at its start until a Ctrl-C comes, and says so, and that
# it goes on after it: a poll of zhost's threads and memory for that moment missed it on a
# loaded machine three times running.
# Sets sent, large_status and took (ms from the signal to the run's end).
term_as_png_made() {
  local start
  echo "the old file" > "$work/large.png"
  ZHOST_HOLD_FOR_CTRL_C=png $run_bg 600 "$script" render "$work/large.json" --size "$1x$1" \
    -o "$work/large.png" > "$work/large.log" 2>&1 &
  group=$!
  sent=no
  while runs $group; do
    if grep -q "^zhost: the frame's PNG waits for a Ctrl-C" "$work/large.log"; then
      kill -s TERM "$(children $group)" && sent=yes
      break
    fi
    nap 0.05
  done
  start=$(date +%s%N)
  wait $group; large_status=$?
  took=$((($(date +%s%N) - start) / 1000000))
}

# As a large frame's PNG is made: the PNG of a frame whose work was done was made and written
# whatever it took, and 10000x10000 took over the 10 s the run gives an interrupted zhost ("did
# not end within 10 s of the interruption: killed"). zhost lets a frame's PNG finish for a second
# at most (this one, 275 MiB of copy, takes seconds), then drops it: the run ends 143, saying
# "interrupted", the file keeps its old bytes.
before=$failures
term_as_png_made 6000
check "SIGTERM to run.sh as a large frame's PNG is made (sent: $sent) ends 143 ($large_status, $took ms after the signal)" \
  '[ $sent = yes ] && [ $large_status -eq 143 ] && grep -q "^zhost: interrupted" "$work/large.log" &&
   grep -q "^zhost: the frame.s PNG goes on after the Ctrl-C" "$work/large.log"'
check "and zhost ended by itself, not killed after the grace" '! grep -q "did not end within" "$work/large.log"'
check "and the frame was dropped: the file keeps its old bytes" \
  '[ "$(cat "$work/large.png")" = "the old file" ] && ! grep -q "^wrote" "$work/large.log"'
[ $failures -eq $before ] || cat "$work/large.log"

# As a frame's PNG is made that takes less than that second: the handler waited for its write,
# whose first step installed the writes' own handler, which waited for the handler running: zhost
# hung until killed. The run ends 143 within the grace, the PNG written whole and listed (or
# dropped, had a loaded machine taken over that second to make it).
before=$failures
term_as_png_made 2000
check "SIGTERM to run.sh as a 2000x2000 frame's PNG is made (sent: $sent) ends 143 within the grace ($large_status, $took ms after the signal)" \
  '[ $sent = yes ] && [ $large_status -eq 143 ] && ! grep -q "did not end within" "$work/large.log" &&
   grep -q "^zhost: the frame.s PNG goes on after the Ctrl-C" "$work/large.log"'
check "and the PNG was written whole and listed, or dropped" \
  '{ whole_pngs "$work/large.png" && grep -q "^wrote .*large.png" "$work/large.log"; } ||
   { [ "$(cat "$work/large.png")" = "the old file" ] && ! grep -q "^wrote" "$work/large.log"; }'
[ $failures -eq $before ] || cat "$work/large.log"

# A terminal's Ctrl-C at moments from zhost's start through a frame whose file output writes an
# EPS over an older one: the EPS of a frame that is dropped was written anyway, empty of its
# lines or whole after "interrupted"; sent to zhost in its first moments, while Wine still
# loaded it, Wine's own ending hung in its C library's heap. The run ends 130 with the old EPS
# in place, or with the new one whole and listed as written (0, or 130 when the signal came
# once the frame was done), zhost ending by itself (not killed after the run's grace).
before=$failures
python3 - "$root/examples/example.json" "$work/eps.json" "Z:$work/lines.eps" <<'EOF2'
import json, sys
scene = json.load(open(sys.argv[1]))
scene["effects"].append({"class": "Zevrin3_Fileout", "params": {"fileType": 1, "fileName": sys.argv[3]}})
json.dump(scene, open(sys.argv[2], "w"))
EOF2
moments_of timeout -k $kill_after 120 "$script" render "$work/eps.json" --size 160x120 -o "$work/eps.png"
for delay in "${moments[@]}"; do
  # (A run that ended before the moment is tried again, sooner: the case fails unless the signal
  # went.)
  for try in 1 2 3; do
    echo "the old file" > "$work/lines.eps"
    timeout -k $kill_after 120 "$script" render "$work/eps.json" --size 160x120 -o "$work/eps.png" > "$work/eps.log" 2>&1 &
    group=$!
    int_group_after "$delay" $group
    wait $group; eps_status=$?
    [ "$sent" = no ] || break
    delay=$(sooner "$delay")
  done
  eps=$(head -c 4 "$work/lines.eps"; echo "/$(tail -c 7 "$work/lines.eps" | tr -d '\r\n')")
  check "Ctrl-C to the run $delay s into a render writing an EPS (sent: $sent, try $try) ends 130 with the old EPS, or with the new one listed (ended $eps_status, EPS: $eps)" \
    '[ "$sent" = yes ] && ! grep -q "did not end within" "$work/eps.log" &&
     { { [ $eps_status -eq 130 ] && [ "$(cat "$work/lines.eps")" = "the old file" ]; } ||
     { { [ $eps_status -eq 0 ] || [ $eps_status -eq 130 ]; } && [ "$eps" = "%!PS/%%EOF" ] &&
       grep -q "wrote .*lines.eps" "$work/eps.log"; }; }'
  [ $failures -eq $before ] || { cat "$work/eps.log"; break; }
done

[ $failures -eq 0 ]
