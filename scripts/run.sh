#!/usr/bin/env bash
# The main job: sets the machine up, builds the x64 host-2013 module and the host program,
# and runs zhost on it. Arguments go to zhost (default: info).
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$root/scripts/setup.sh"
configure_build x64-2013 x86_64 2013
cmake --build "$root/build/x64-2013" -j "$jobs" --target zhost Zevrin3 >/dev/null

wine_env "$root/build/x64-2013/wineprefix"
cd "$root/build/x64-2013/bin"
# The module opens windows while it loads, so the host runs with a display of its own.
exec xvfb-run -a "$root/scripts/wine-run.sh" ./zhost.exe "$@"
