#!/usr/bin/env bash
# Runs one Windows program under a warmed, persistent wineserver and stops it afterwards.
set -uo pipefail
source "$(dirname "$0")/common.sh"
wine_env "${WINEPREFIX:-$root/build/x64-2013/wineprefix}"
wine_start
wine "$@"
status=$?
wineserver -k || true
exit $status
