#!/usr/bin/env bash
# Sets the machine up, builds all four modules, and runs every test on both x64 builds
# under Wine. Ends with ctest's summary; exits non-zero when anything fails. Ctrl-C, SIGTERM or
# a closed terminal end it with "interrupted", and whatever it started (a build, the tests)
# ends with it.
set -euo pipefail
source "$(dirname "$0")/common.sh"
catch_interrupts

step "$root/scripts/setup.sh"

step configure_build x64-2013 x86_64 2013
step configure_build x64-2012 x86_64 2012
step configure_build x86-2013 i686 2013 -DZEVRIN_TESTS=OFF
step configure_build x86-2012 i686 2012 -DZEVRIN_TESTS=OFF
for b in x64-2013 x64-2012 x86-2013 x86-2012; do
  echo "== build $b"
  step build "$b"
done

# One X display for the whole test session: a wineserver started without one can never
# create windows afterwards.
step xvfb-run -a -s "-screen 0 1280x1024x24" "$root/scripts/test-session.sh" x64-2013 x64-2012
