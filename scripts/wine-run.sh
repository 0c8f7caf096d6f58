#!/usr/bin/env bash
# Runs zhost on the shared Wine server of WINEPREFIX (run.sh's prefix when unset), which stays
# up for later runs and ends by itself when idle. Its display is an Xvfb of its own, or with
# --display the display named (a desktop's). A program that does not leave its exit code where
# ZHOST_STATUS_FILE says, as zhost does, counts as one that did not end by itself.
# usage: wine-run.sh [--display DISPLAY] ZHOST [ARGS...]
set -uo pipefail
source "$(dirname "$0")/common.sh"
display=
if [ "${1:-}" = --display ]; then
  display=$2
  shift 2
fi
wine_env "${WINEPREFIX:-$root/build/x64-2013/zhost-prefix}"
# The program that holds Wine's desktop open between runs, built beside zhost.
wine_keeper=$(cd "$(dirname "${1:-.}")" 2>/dev/null && pwd)/zhost_desktop.exe
wine_session "$display" || exit 1
wine_session_run "$@"
