#!/usr/bin/env bash
# Runs zhost on the shared Wine server of WINEPREFIX (run.sh's prefix when unset), which stays
# up for later runs and ends by itself when idle. Its display is the server's Xvfb, or with
# --display the display named (a desktop's). A program that does not leave its exit code where
# ZHOST_STATUS_FILE says, as zhost does, counts as one that did not end by itself.
# usage: wine-run.sh [--display DISPLAY] ZHOST [ARGS...]
set -uo pipefail
source "${0%/*}/common.sh"
catch_interrupts
wine_folder_check
wine_run "$@"
