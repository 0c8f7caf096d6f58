#!/usr/bin/env bash
# How a run hands an interruption to the Windows program it waits for (wine_session_run in
# scripts/common.sh): Ctrl-C to the run's process group, SIGTERM and SIGHUP to the script reach
# the program as its own Ctrl-C once it says it takes one, a program that does not end is killed
# after a grace, saying so, and the run ends with 128 + the signal, or with the program's own
# code where it ended by itself. A stand-in for Wine's loader, so no Wine and no build: seconds.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
prefix=$work/prefix
mkdir -p "$prefix"
trap 'rm -rf "$work"' EXIT
source "$root/tests/scripts/signal_cases.sh"
# The stand-in notes each signal it gets, each byte down the run's pipe ("pipe": zhost's way to
# take the run's Ctrl-C), and whether it shares the run's session; "ready" says it takes Ctrl-C
# (as zhost does once its handler is in place), "takes" ends 130 on it, saying so; "deaf" lets it
# pass; "ends" has just ended by itself as the signal comes (its code 0, the loader's own status
# 255, as Wine's was seen to be).
cat > "$work/loader" <<'EOF'
#!/usr/bin/env python3
# (Python: a script started in the background by a shell ignores SIGINT, and bash cannot take
# a signal ignored as it starts.)
import os, signal, sys, threading, time
mode, notes = sys.argv[2], os.environ["NOTES"]
status = os.environ["ZHOST_STATUS_FILE"][2:].replace("\\", "/")
def got(number, frame):
    took(signal.Signals(number).name[3:])
def took(what):
    with open(notes, "a") as f:
        f.write(what + "\n")
    if mode == "takes":
        open(status, "w").write("130\n")
        sys.stderr.write("stand-in: interrupted\n")
        sys.stderr.flush()
        os._exit(130)
    if mode == "ends":
        open(status, "w").write("0\n")
        sys.stderr.write("stand-in: wrote\n")
        sys.stderr.flush()
        os._exit(255)
def watch(pipe):
    while os.read(pipe, 1):
        took("pipe")
for s in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
    signal.signal(s, got)
if "ZHOST_RUN_PIPE" in os.environ:
    pipe = os.open(os.environ["ZHOST_RUN_PIPE"][2:].replace("\\", "/"), os.O_RDONLY)
    threading.Thread(target=watch, args=(pipe,), daemon=True).start()
open(notes + ".pid", "w").write(f"{os.getpid()} {os.getsid(0)}\n")
if mode != "unready":
    open(status, "w").write("running\n")
for _ in range(1200):
    time.sleep(0.1)
open(status, "w").write("0\n")
EOF
chmod +x "$work/loader"
# (The run's own server is not asked of: the stand-in leaves its code, or is killed.)
handed() {
  source "$root/scripts/common.sh"
  catch_interrupts
  wine_env "$prefix" --locale-apart
  wine_loader=$work/loader
  export NOTES=$work/notes
  wine_server="1 1"
  _program_grace=3
  wine_session_run stand-in "$@"
}
while read -r mode target sig want got killed; do
  before=$failures
  rm -f "$work/notes" "$work/notes.pid"
  $run_bg 120 bash -c "work=$work prefix=$prefix root=$root; $(declare -f handed); handed \"\$@\"" - "$mode" \
    > "$work/handed.log" 2>&1 &
  group=$!
  # Until the stand-in runs (and says it is ready, where it does).
  for _ in $(seq 600); do
    [ -s "$work/notes.pid" ] && { [ "$mode" = unready ] || grep -qs running "$prefix"/.zevrin-status.*; } && break
    kill -0 $group 2>/dev/null || break
    sleep 0.05
  done
  read -r stand sid < "$work/notes.pid"
  case $target in
    group) kill -s "$sig" -- -$group ;;
    script) kill -s "$sig" "$(echo $(cat /proc/$group/task/*/children))" ;;
  esac
  wait $group; status=$?
  notes=$(echo $(cat "$work/notes" 2>/dev/null))
  check "$sig to the $target, program $mode: the run ends $want (ended $status)" '[ $status -eq $want ]'
  check "$sig to the $target, program $mode: the program got ${got:-nothing} (got ${notes:-nothing})" \
    '[ "$notes" = "${got#-}" ]'
  check "$sig to the $target, program $mode: it ran in a session of its own" '[ "$sid" = "$stand" ]'
  check "$sig to the $target, program $mode: it has ended" '! kill -0 "$stand" 2>/dev/null'
  if [ "$killed" = killed ]; then
    check "$sig to the $target, program $mode: killed after its grace, saying so" \
      'grep -q "stand-in did not end within 3 s of the interruption: killed" "$work/handed.log" && grep -q "interrupted" "$work/handed.log"'
  elif [ "$want" -eq 0 ]; then
    check "$sig to the $target, program $mode: its own code and last word stand" \
      '! grep -q "did not end within\|interrupted" "$work/handed.log" && [ "$(tail -n 1 "$work/handed.log")" = "stand-in: wrote" ]'
  else
    check "$sig to the $target, program $mode: not killed after a grace" \
      '! grep -q "did not end within" "$work/handed.log" && grep -q "interrupted" "$work/handed.log"'
  fi
  check "$sig to the $target, program $mode: bash says nothing of its own" '! grep -q "Killed" "$work/handed.log"'
  [ $failures -eq $before ] || cat "$work/handed.log"
done <<'CASES'
takes group INT 130 pipe -
takes script TERM 143 pipe -
takes script HUP 129 pipe -
deaf group INT 130 pipe killed
deaf script TERM 143 pipe killed
unready group INT 130 - -
unready script HUP 129 - -
ends group INT 0 pipe -
CASES
exit $((failures > 0))
