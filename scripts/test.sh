#!/usr/bin/env bash
# Sets the machine up, builds all four modules, and runs every test on both x64 builds
# under Wine. Ends with ctest's summary (and a line for each build made beside the tests);
# exits non-zero when anything fails. Ctrl-C, SIGTERM or a closed terminal end it with
# "interrupted", and whatever it started (a build, the tests) ends with it.
set -euo pipefail
source "$(dirname "$0")/common.sh"
catch_interrupts

step "$root/scripts/setup.sh"

# The four configures side by side: each mostly waits for its compiler checks.
configure_all() {
  local pids=() p status=0
  configure_build x64-2013 x86_64 2013 & pids+=($!)
  configure_build x64-2012 x86_64 2012 & pids+=($!)
  configure_build x86-2013 i686 2013 -DZEVRIN_TESTS=OFF & pids+=($!)
  configure_build x86-2012 i686 2012 -DZEVRIN_TESTS=OFF & pids+=($!)
  for p in "${pids[@]}"; do wait "$p" || status=1; done
  return $status
}

# One X display for each test session: a wineserver started without one can never create
# windows afterwards.
session() { xvfb-run -a -s "-screen 0 1280x1024x24" "$root/scripts/test-session.sh" "$@"; }

# Build B made beside the tests, its steps into a log in its folder.
build_beside() { build "$1" > "$root/build/$1/beside-tests.log" 2>&1; }

# The tests of x64-2013 (the signal and script cases, which time what they see, among them) while
# x64-2012 is built and then tested and the x86 builds are made: the tests leave cores idle
# (Wine's starts, the cases that wait), which the rest takes. (At a lower priority the builds
# beside them starved on a machine loaded by others.) x64-2012's tests are shown whole after
# x64-2013's, a build's log only when it failed. Ends 2 when a build failed, 1 when only tests
# did.
all_tests() {
  local status=0 second x86 second_status=0 x86_status=0 b said
  rm -f "$root"/build/*/beside-tests.log "$root/build/x64-2012/tests.log"
  (
    build_beside x64-2012 || exit 2
    session x64-2012 > "$root/build/x64-2012/tests.log" 2>&1
  ) &
  second=$!
  (
    build_beside x86-2013 && build_beside x86-2012
  ) &
  x86=$!
  session x64-2013 || status=1
  wait "$second" || second_status=$?
  wait "$x86" || x86_status=$?
  [ ! -f "$root/build/x64-2012/tests.log" ] || cat "$root/build/x64-2012/tests.log"
  [ "$second_status" -ne 1 ] || status=1
  for b in x64-2012 x86-2013 x86-2012; do
    [ -f "$root/build/$b/beside-tests.log" ] || continue
    said=$(tail -n 1 "$root/build/$b/beside-tests.log")
    if [ "$second_status" -eq 2 ] || [ "$x86_status" -ne 0 ]; then
      echo "== build $b (beside the tests)"
      cat "$root/build/$b/beside-tests.log"
    else
      echo "== build $b (beside the tests): ${said:-up to date}"
    fi
  done
  [ "$second_status" -ne 2 ] && [ "$x86_status" -eq 0 ] || return 2
  return $status
}

step configure_all
echo "== build x64-2013"
step build x64-2013
step all_tests
