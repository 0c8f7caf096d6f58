#!/usr/bin/env bash
# Runs the tests of the named builds under Wine; run inside an X display (see test.sh).
# Interrupted, it stops the tests and their Wine server.
set -uo pipefail
source "$(dirname "$0")/common.sh"
catch_interrupts

# As many tests side by side as ZEVRIN_JOBS says, or cores (an empty -j ran them one by one).
count_jobs
status=0
for b in "$@"; do
  echo "== test $b"
  wine_env "$root/build/$b/wineprefix" --locale-apart
  interrupt_undo='wineserver -k 2>/dev/null || :'
  step wine_start
  step ctest --test-dir "$root/build/$b" --output-on-failure -j "$jobs" || status=1
  interrupt_undo=
  wineserver -k || true
done
exit $status
