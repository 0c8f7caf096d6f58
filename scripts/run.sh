#!/usr/bin/env bash
# The main job: sets the machine up, builds the x64 host-2013 module and the host program,
# and renders the example scene into out/example.png. Arguments, when given, go to zhost
# instead (zhost info, zhost render SCENE.json -o OUT.png, ...). Ctrl-C at any step ends it
# with "interrupted" (see catch_interrupts in common.sh).
set -euo pipefail
here=${0%/*}
[ "$here" != "$0" ] || here=.
source "$here/common.sh"
catch_interrupts
wine_folder_check

setup_done || step "$root/scripts/setup.sh"
dir=$root/build/x64-2013
[ -f "$dir/build.ninja" ] || step configure_build x64-2013 x86_64 2013
# No build step when nothing changed since run.sh last built: no file of the checkout (build/,
# out/ and .git/ aside) is newer than the stamp, made when that build started.
stamp=$dir/.zevrin-run-built
if [ ! -f "$stamp" ] || [ ! -f "$dir/bin/zhost.exe" ] || [ ! -f "$dir/bin/Zevrin3.dlt" ] ||
   [ ! -f "$dir/bin/zhost_desktop.exe" ] || [ ! -f "$dir/bin/zw-unix-side" ] ||
   [ -n "$(find "$root" \( -path "$root/build" -o -path "$root/out" -o -path "$root/.git" \) -prune \
             -o -newer "$stamp" -print -quit)" ]; then
  touch "$stamp.$$"
  interrupt_undo='rm -f "$stamp.$$"'
  step build x64-2013 zhost Zevrin3 zhost_desktop zw_unix_side || { rm -f "$stamp.$$"; exit 1; }
  interrupt_undo=
  mv "$stamp.$$" "$stamp"
fi

args=("$@")
if [ ${#args[@]} -eq 0 ]; then
  mkdir -p "$root/out"
  args=(render "$root/examples/example.json" -o "$root/out/example.png")
fi

# zhost has a prefix of its own, apart from the tests' (which stop their server when done).
export WINEPREFIX=${ZEVRIN_WINEPREFIX:-$dir/zhost-prefix}
# zhost starts in the caller's folder (drive Z: is the machine's root under Wine), so paths
# relative to it, plain paths (/home/me/a.json) and Z: paths all name the caller's files.
# The module opens windows while it loads, so the host runs with a display: Wine's server keeps
# an Xvfb of its own, and zhost ui on a desktop shows its window on the desktop's display.
display=()
if [ "${args[0]}" = ui ] && [ -n "${DISPLAY:-}" ]; then
  display=(--display "$DISPLAY")
elif [ "${args[0]}" = ui ]; then
  # Without a desktop the window would open on the hidden display, where no one can see or
  # close it: the run would wait for ever.
  shown=
  for a in "${args[@]:1}"; do
    case $a in --screenshot | -h | --help) shown=1 ;; esac
  done
  if [ -z "$shown" ]; then
    echo "zhost: ui: no desktop to show the window on (DISPLAY is not set), so no one could see or close it;" \
      "run it from a desktop, or add --screenshot OUT.png to draw the window into a PNG and end" >&2
    exit 1
  fi
fi
set +e
wine_run "${display[@]}" "$dir/bin/zhost.exe" "${args[@]}"
