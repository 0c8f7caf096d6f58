#!/usr/bin/env bash
# The main job: sets the machine up, builds the x64 host-2013 module and the host program,
# and renders the example scene into out/example.png. Arguments, when given, go to zhost
# instead (zhost info, zhost render SCENE.json -o OUT.png, ...).
set -euo pipefail
source "$(dirname "$0")/common.sh"

"$root/scripts/setup.sh"
configure_build x64-2013 x86_64 2013
cmake --build "$root/build/x64-2013" -j "$jobs" --target zhost Zevrin3 >/dev/null

args=("$@")
if [ ${#args[@]} -eq 0 ]; then
  mkdir -p "$root/out"
  args=(render "$root/examples/example.json" -o "$root/out/example.png")
fi

# The Japanese locale is set only in the processes started from here: this shell looked for
# locales before setup.sh generated them, and the C library does not look again.
export WINEPREFIX="$root/build/x64-2013/wineprefix"
# zhost starts in the caller's folder (drive Z: is the machine's root under Wine), so paths
# relative to it, plain paths (/home/me/a.json) and Z: paths all name the caller's files.
zhost=$root/build/x64-2013/bin/zhost.exe
# The module opens windows while it loads, so the host runs with a display of its own; zhost ui
# on a desktop shows its window on the desktop's display instead.
if [ "${args[0]}" = ui ] && [ -n "${DISPLAY:-}" ]; then
  "$root/scripts/wine-run.sh" "$zhost" "${args[@]}"
else
  xvfb-run -a -s "-screen 0 1280x1024x24" "$root/scripts/wine-run.sh" "$zhost" "${args[@]}"
fi
