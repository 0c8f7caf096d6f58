#!/usr/bin/env bash
# The test session runs as many tests side by side as ZEVRIN_JOBS says, or as there are cores:
# ctest is given that number (an empty one ran every test alone). Stand-ins for ctest and Wine
# record what the session asks of them.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
build=session-jobs-test-$$
trap 'rm -rf "$work" "$root/build/$build"' EXIT
mkdir -p "$work/bin"
printf '%s\n' '#!/bin/sh' 'echo "$*" >> "$CALLS"' > "$work/bin/ctest"
printf '%s\n' '#!/bin/sh' 'exit 0' > "$work/bin/wine"
printf '%s\n' '#!/bin/sh' 'exit 0' > "$work/bin/wineserver"
chmod +x "$work/bin"/*
failures=0
check() {
  if eval "$2"; then echo "ok: $1"; else echo "FAILED: $1"; failures=$((failures + 1)); fi
}
cores=$(nproc)
while read -r jobs expected; do
  rm -f "$work/calls"
  (unset ZEVRIN_JOBS; [ "$jobs" = - ] || export ZEVRIN_JOBS=$jobs
   CALLS=$work/calls PATH=$work/bin:$PATH "$root/scripts/test-session.sh" "$build") > "$work/out" 2>&1
  status=$?
  called=$(cat "$work/calls" 2>/dev/null)
  check "ZEVRIN_JOBS=$jobs: the session ends 0 (ended $status) and gives ctest -j $expected (gave: $called)" \
    '[ $status -eq 0 ] && [[ " $called " == *" -j $expected "* ]]'
  [ $failures -eq 0 ] || cat "$work/out"
done <<CASES
- $cores
1 1
3 3
$((cores + 1)) $((cores + 1))
CASES
exit $((failures > 0))
