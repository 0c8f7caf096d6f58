#!/usr/bin/env bash
# Ctrl-C as a terminal sends it (to the run's process group), SIGTERM and SIGHUP reach zhost as
# its own Ctrl-C once it takes one, so that a file it writes is left old or whole; the run ends
# "interrupted" with 128 + the signal, and a program that does not end is killed after a grace,
# saying so. The scripts keep the user's locale and give Wine's programs the Japanese one. Runs
# through wine-run.sh (no build step) in a prefix of its own, so no one else's runs are touched.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
prefix=$root/build/x64-2013/run-signals-writes-prefix
export WINEPREFIX=$prefix
export ZEVRIN_WINE_IDLE=60
unset DISPLAY
work=$(mktemp -d)
zhost=$root/build/x64-2013/bin/zhost.exe
runner=$root/scripts/wine-run.sh
cleanup() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
source "$root/tests/scripts/signal_cases.sh"

# zhost as the checkout makes it (run.sh builds it itself, wine-run.sh does not).
(source "$root/scripts/common.sh" && build x64-2013 zhost Zevrin3 zhost_desktop) || exit 1
# The shared server up first, so that each case below starts zhost at once.
timeout -k 5 600 "$runner" "$zhost" --help > "$work/first.log" 2>&1 || { cat "$work/first.log"; exit 1; }

# --- zhost itself ---------------------------------------------------------------------------
# A large scene (its binary file some 40 MB: writing it takes well over the moments a Ctrl-C's
# way takes), and what a save and a merge of it write.
scenes=$work/scenes writes=$work/writes
mkdir -p "$scenes" "$writes"
python3 -c 'import json; print(json.dumps({"objects": [{"name": "B%d" % i, "mesh": {"primitive": "box", "width": 2, "length": 2, "height": 2}, "position": [3 * (i % 50), 3 * (i // 50), 0]} for i in range(40000)]}))' > "$scenes/big.json"
timeout -k 5 300 "$runner" "$zhost" save "$scenes/big.json" "$scenes/saved.zsc" > /dev/null
timeout -k 5 300 "$runner" "$zhost" merge "$scenes/saved.zsc" "$scenes/saved.zsc" -o "$scenes/merged.zsc" > /dev/null
# The status file of the run whose process group is $1 says zhost takes Ctrl-C.
zhost_takes() {
  local runner_pid
  runner_pid=$(echo $(cat /proc/"$1"/task/*/children 2>/dev/null))
  [ -n "$runner_pid" ] && grep -qs running "$prefix/.zevrin-status.$runner_pid"
}
# What the target holds: its old bytes, the whole new ones, or neither.
state_of() {
  if cmp -s "$writes/target.zsc" "$writes/target.before"; then echo old
  elif cmp -s "$writes/target.zsc" "$1"; then echo whole
  else echo "part new ($(stat -c %s "$writes/target.zsc") bytes)"; fi
}
# Starts zhost COMMAND on the target (made anew with mode $1, and with a second name when $2
# says "linked"), in the background, its process group's leader in $group.
start_write() {
  local mode=$1 names=$2 command=$3
  rm -f "$writes/target.zsc" "$writes/target.link"
  if [ "$command" = save ]; then
    printf old > "$writes/target.zsc"
    args=(save "$scenes/big.json" "$writes/target.zsc")
    whole=$scenes/saved.zsc
  else
    cp "$scenes/saved.zsc" "$writes/target.zsc"
    args=(merge "$writes/target.zsc" "$scenes/saved.zsc" -o "$writes/target.zsc")
    whole=$scenes/merged.zsc
  fi
  chmod "$mode" "$writes/target.zsc"
  [ "$names" != linked ] || ln "$writes/target.zsc" "$writes/target.link"
  cp "$writes/target.zsc" "$writes/target.before"
  # (A work file of a run before, not yet removed by the server, would set the signal off.)
  for _ in $(seq 200); do compgen -G "$writes/~*" > /dev/null || break; sleep 0.05; done
  $run_bg 120 "$runner" "$zhost" "${args[@]}" > "$writes/run.log" 2>&1 &
  group=$!
}

# A terminal's Ctrl-C while the new bytes go into a file written in place (its old copy is
# there): run.sh answered it with SIGTERM to zhost, which Wine ends at once as a kill, and the
# file was left part new (12 runs of 60). zhost gets it as its own Ctrl-C, which waits for the
# bytes (up to 2 s): the file is whole, and the run ends 130. A Ctrl-C that comes before the
# new bytes go in leaves it old, one that comes once the run is done lets it end 0: neither
# reaches the moment, so the case is tried again, and fails if no try reaches it.
while read -r mode names command; do
  before=$failures
  reached=
  tries=()
  for try in 1 2 3 4 5 6 7 8; do
    start_write "$mode" "$names" "$command"
    sent=no
    # (Once the old copy is there and the file's size has left its old one.)
    size=$(stat -c %s "$writes/target.zsc")
    while kill -0 $group 2>/dev/null; do
      compgen -G "$writes/~zw*.old" > /dev/null && [ "$(stat -c %s "$writes/target.zsc")" != "$size" ] || { nap; continue; }
      kill -s INT -- -$group && sent=yes
      break
    done
    wait $group; status=$?
    state=$(state_of "$whole")
    tries+=("$status/$state/$sent")
    # (What a kill leaves, the old copy, would set the next try's signal off.)
    sleep 0.5
    rm -f "$writes"/~zw*
    case "$status $state" in
      "130 whole") grep -q "^zhost: interrupted" "$writes/run.log" && reached=1 ;;
      "130 old" | "0 whole") ;;
      *) break ;;
    esac
    [ -z "$reached" ] || break
  done
  check "Ctrl-C to the run's group while the new bytes go into a $mode file${names:+ ($names)} by $command: it ends 130 with the file whole, never part new (tries, as status/file/sent: ${tries[*]})" \
    '[ -n "$reached" ]'
  [ $failures -eq $before ] || cat "$writes/run.log"
done <<'CASES'
600 one save
600 linked save
640 one merge
600 linked merge
CASES

# (A folder of their own: a kill above may leave work files.)
writes=$work/reads
mkdir -p "$writes"

# A terminal's Ctrl-C once zhost takes it, while it reads the scene (no work file made yet):
# ui, save and merge end at once, "interrupted" and 130, the file as it was (a Ctrl-C kept
# until the command's end let a save write its file and end 0). A case whose Ctrl-C came
# once the work had begun (or the run had ended) is tried again.
while read -r command; do
  before=$failures
  reached=
  tries=()
  for try in 1 2 3 4 5 6; do
    if [ "$command" = ui ]; then
      rm -f "$writes/shot.png"
      $run_bg 120 "$runner" "$zhost" ui "$root/examples/toon.json" Skin --screenshot "$writes/shot.png" \
        > "$writes/run.log" 2>&1 &
      group=$!
    else
      start_write 644 one "$command"
    fi
    until zhost_takes $group || ! kill -0 $group 2>/dev/null; do sleep 0.02; done
    early=no
    compgen -G "$writes/~*" > /dev/null || [ -e "$writes/shot.png" ] || early=yes
    kill -s INT -- -$group 2>/dev/null || early=no
    wait $group; status=$?
    if [ "$command" = ui ]; then
      [ -e "$writes/shot.png" ] && state=written || state=old
    else
      state=$(state_of "$whole")
    fi
    tries+=("$status/$state/$early")
    [ "$early" = yes ] && { reached=1; break; }
  done
  check "Ctrl-C to the run's group as $command reads its scene: it ends 130 and writes nothing (tries, as status/file/in time: ${tries[*]})" \
    '[ -n "$reached" ] && [ $status -eq 130 ] && [ "$state" = old ] && grep -q "^zhost: interrupted" "$writes/run.log" &&
     ! grep -q "^wrote" "$writes/run.log"'
  [ $failures -eq $before ] || cat "$writes/run.log"
done <<'CASES'
save
merge
ui
CASES

# SIGINT to zhost alone (as `kill -INT` sends it) once its write has begun (its first work file
# is there) and a little after: the system's own ending ended it 0 under Wine, without a word
# and without the file; a Ctrl-C and zhost's own end both ended it, so that some runs said
# "zhost: interrupted" and ended 0, and a write's cases passed without their signal ever sent
# (the run over before the work file was seen). It ends 130 with the file as it was or whole,
# its last word "zhost: interrupted", or, when the signal came as the write ended, 0 with the
# file written and listed, its last word "wrote". A try whose signal did not go is tried again.
writes=$work/alone
mkdir -p "$writes"
while read -r command delay; do
  before=$failures
  tries=()
  sent=no
  for try in 1 2 3 4 5 6; do
    start_write 644 one "$command"
    until zhost_takes $group || ! kill -0 $group 2>/dev/null; do sleep 0.02; done
    runner_pid=$(echo $(cat /proc/$group/task/*/children 2>/dev/null))
    zhost_now=$(echo $(cat /proc/$runner_pid/task/*/children 2>/dev/null))
    while kill -0 $group 2>/dev/null; do
      compgen -G "$writes/~zw*" > /dev/null || { nap; continue; }
      sleep "$delay"
      [ -n "$zhost_now" ] && kill -s INT "$zhost_now" 2>/dev/null && sent=yes
      break
    done
    wait $group; status=$?
    state=$(state_of "$whole")
    last=$(tail -n 1 "$writes/run.log")
    tries+=("$status/$state/$sent")
    [ "$sent" = no ] || break
    sleep 0.5
    rm -f "$writes"/~zw*
  done
  check "SIGINT to zhost $delay s into the write of $command ends 130 with the file old or whole, or 0 with it written, its last word agreeing (tries, as status/file/sent: ${tries[*]}; last word: $last)" \
    '[ "$sent" = yes ] &&
     { { [ $status -eq 130 ] && { [ "$state" = old ] || [ "$state" = whole ]; } && [ "$last" = "zhost: interrupted" ]; } ||
       { [ $status -eq 0 ] && [ "$state" = whole ] && [[ $last == wrote* ]]; }; }'
  [ $failures -eq $before ] || cat "$writes/run.log"
done <<'CASES'
save 0
save 0.02
merge 0
merge 0.02
CASES

# A Ctrl-C as a save or merge has written its file and is to say so: the Ctrl-C took the end
# and said "interrupted", and the main thread, not stopped by that, said "wrote" after it (the
# file whole, the run 130). zhost, asked to, holds there until the Ctrl-C comes, and the Ctrl-C
# waits two seconds before it ends the program: a late word shows every time. The run ends 130,
# zhost's last word "zhost: interrupted".
writes=$work/end
mkdir -p "$writes"
while read -r command; do
  before=$failures
  ZHOST_HOLD_FOR_CTRL_C=end start_write 644 one "$command"
  sent=no
  while kill -0 $group 2>/dev/null; do
    grep -q "^zhost: the last word waits for a Ctrl-C" "$writes/run.log" || { nap 0.05; continue; }
    kill -s INT -- -$group && sent=yes
    break
  done
  wait $group; status=$?
  state=$(state_of "$whole")
  last=$(grep -v "^wine-run.sh: " "$writes/run.log" | tail -n 1)
  check "Ctrl-C to the run's group as $command is to say it wrote its file (sent: $sent): it ends 130, zhost's last word \"zhost: interrupted\" ($status, $state; last word: $last)" \
    '[ "$sent" = yes ] && [ $status -eq 130 ] && [ "$state" = whole ] && [ "$last" = "zhost: interrupted" ]'
  [ $failures -eq $before ] || cat "$writes/run.log"
done <<'CASES'
save
merge
CASES

# A terminal's Ctrl-C while a render writes the files its scene's parameters write (line sets
# saved, each to its file), before its first frame: kept for the render, it stops the effects
# too (the render clears the host's own flag as it starts), so no frame is written and the run
# ends 130. Tried again until the Ctrl-C went while those files were still being written. The
# files stop there, each whole: the 300 went on to the end (over the run's grace on a loaded
# machine, killed then).
held=$work/held
mkdir -p "$held"
python3 - "$held" <<'EOF'
import json, sys
folder = sys.argv[1]
sets = [{"class": "Zevrin3_LineSet", "params": {"objects": ["Box"], "save": f"{folder}/set{i:03}.zl3"},
         "lists": {"visibleBrushes": [{"class": "Zevrin3_Brush"}]}} for i in range(300)]
scene = {"render": {"size": [64, 48]},
         "camera": {"name": "Cam", "position": [60, -80, 50], "target": [0, 0, 0], "fov": 40},
         "objects": [{"name": "Box", "mesh": {"primitive": "box", "width": 20, "length": 20, "height": 20}}],
         "effects": [{"class": "Zevrin3_Line", "calls": [{"interface": "Zvr3Line", "function": "setLineset",
                                                          "args": [sets]}]}]}
json.dump(scene, open(f"{folder}/sets.json", "w"))
EOF
before=$failures
reached=
tries=()
for try in 1 2 3 4 5 6; do
  rm -f "$held"/set*.zl3 "$held/frame.png"
  $run_bg 300 "$runner" "$zhost" render "$held/sets.json" -o "$held/frame.png" > "$held/run.log" 2>&1 &
  group=$!
  in_time=no
  while kill -0 $group 2>/dev/null; do
    [ -e "$held/set000.zl3" ] || { nap; continue; }
    [ -e "$held/set299.zl3" ] || in_time=yes
    kill -s INT -- -$group
    break
  done
  wait $group; status=$?
  [ -e "$held/frame.png" ] && frame=written || frame=none
  tries+=("$status/$frame/$in_time")
  [ "$in_time" = no ] || { reached=1; break; }
done
# (The sets are alike: a whole file has the first one's bytes, which was whole when the signal went.)
whole_line_sets() {
  local f
  for f; do cmp -s "$1" "$f" || return 1; done
}
sets=("$held"/set*.zl3)
others=$(cd "$held" && ls -A | grep -v '^set[0-9]*\.zl3$\|^sets\.json$\|^run\.log$')
check "Ctrl-C to the run's group while a render writes its line sets' files ends 130 with no frame written (tries, as status/frame/in time: ${tries[*]})" \
  '[ -n "$reached" ] && [ $status -eq 130 ] && [ "$frame" = none ] && grep -q "^zhost: interrupted" "$held/run.log"'
check "and the line sets' files stop there, each whole, nothing else left (${#sets[@]} of 300; left: ${others:-nothing})" \
  '[ ${#sets[@]} -lt 300 ] && [ -z "$others" ] && whole_line_sets "${sets[@]}"'
[ $failures -eq $before ] || cat "$held/run.log"

# --- The locale ---------------------------------------------------------------------------
# Wine's programs get the Japanese locale, the script's own shell keeps the user's: bash's own
# messages came out Japanese ("強制終了" for Killed). Where that locale is missing (a fresh
# machine before the set-up), bash warned that it could not set it.
before=$failures
cat > "$work/env-loader" <<'EOF'
#!/bin/sh
status=$(printf %s "${ZHOST_STATUS_FILE#Z:}" | tr "\\\\" /)
echo "program: ${LANG-unset} ${LC_ALL-unset}"
echo 0 > "$status"
EOF
chmod +x "$work/env-loader"
for locpath in "" /nonexistent; do
  out=$(env -u LC_ALL LANG=C.UTF-8 ${locpath:+LOCPATH=$locpath} bash -c '
    source "$1/scripts/common.sh"
    wine_run "$2" --help > /dev/null || echo "real run failed"
    echo "shell: ${LANG-unset} ${LC_ALL-unset} $(printf "%(%a)T" 0)"
    wine_loader=$3
    wine_session_run env-loader' - "$root" "$zhost" "$work/env-loader" 2>&1)
  check "the shell keeps the user's locale${locpath:+ (no locales to be found)} ($(echo $out))" \
    'grep -qx "shell: C.UTF-8 unset Thu" <<< "$out" && ! grep -q "real run failed" <<< "$out"'
  check "and says nothing of the Japanese one${locpath:+ (no locales to be found)}" '! grep -q "locale" <<< "$out"'
  check "and the program gets the Japanese one${locpath:+ (no locales to be found)}" \
    'grep -qx "program: ja_JP.UTF-8 ja_JP.UTF-8" <<< "$out"'
done
[ $failures -eq $before ] || echo "$out"

[ $failures -eq 0 ]
