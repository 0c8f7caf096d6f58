# Sourced by the signal tests (after root is set): their checks and how they start a run.
failures=0
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
# A run that hangs is ended and fails. timeout leads a process group of its own (the run's,
# as a terminal's Ctrl-C would reach it), and run.sh under it takes signals as from a terminal
# (a command put in the background by a script ignores SIGINT). In the background, run_bg's pid
# is timeout's: a function would run in a shell of its own.
# timeout passes a signal it gets on and kills the run kill_after seconds later: longer than the
# run's own graces (10 s for zhost to end, 10 s for a server half started to stop), or a loaded
# machine's slow wind-down reads as a hang (137).
kill_after=30
run() { timeout -k $kill_after "$1" "$root/scripts/run.sh" "${@:2}"; }
run_bg="timeout -k $kill_after"
script=$root/scripts/run.sh

# A short wait between the looks of a poll that must see a brief moment: read's timeout on a
# pipe no one writes to, so a look costs no process of its own (sleep would start one).
exec {nap_fd}<> <(:)
nap() { read -r -t "${1:-0.005}" -u "$nap_fd" || :; }

# (The kernel's list ends in a space: unquoted, echo drops it, or "$stamp.$pid " names nothing.)
children() { echo $(cat /proc/"$1"/task/*/children 2>/dev/null); }
