#!/usr/bin/env bash
# Sets the machine up, builds all four modules, and runs every test on both x64 builds
# under Wine. Ends with ctest's summary; exits non-zero when anything fails.
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$root/scripts/setup.sh"

configure_build x64-2013 x86_64 2013
configure_build x64-2012 x86_64 2012
configure_build x86-2013 i686 2013 -DZEVRIN_TESTS=OFF
configure_build x86-2012 i686 2012 -DZEVRIN_TESTS=OFF
for b in x64-2013 x64-2012 x86-2013 x86-2012; do
  echo "== build $b"
  build "$b"
done

# One X display for the whole test session: a wineserver started without one can never
# create windows afterwards.
xvfb-run -a -s "-screen 0 1280x1024x24" "$root/scripts/test-session.sh" x64-2013 x64-2012
