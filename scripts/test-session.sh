#!/usr/bin/env bash
# Runs the tests of the named builds under Wine; run inside an X display (see test.sh).
set -uo pipefail
source "$(dirname "$0")/common.sh"

status=0
for b in "$@"; do
  echo "== test $b"
  wine_env "$root/build/$b/wineprefix"
  wine_start
  ctest --test-dir "$root/build/$b" --output-on-failure -j "$jobs" || status=1
  wineserver -k || true
done
exit $status
