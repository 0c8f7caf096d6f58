#!/usr/bin/env bash
# Probes the host program with damaged line-set files (*.zl3) and settings and preset files,
# reporting crashes, hangs and slow runs. Run by hand after a build of x64-2013:
#   scripts/probe/module-files.sh [--random N] [--seed S] [--timeout SECONDS]
# It uses a Wine prefix of its own (build/x64-2013/probe-prefix) and leaves the cases that
# did not end cleanly in build/x64-2013/probe-out.
set -uo pipefail
source "$(dirname "$0")/../common.sh"

if [ -z "${DISPLAY:-}" ]; then
  # The module opens windows while it loads: the host needs a display.
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
wine_env "$root/build/x64-2013/probe-prefix"
wine_start
python3 "$root/scripts/probe/module_files_probe.py" --build "$root/build/x64-2013" "$@"
status=$?
wineserver -k || true
exit $status
