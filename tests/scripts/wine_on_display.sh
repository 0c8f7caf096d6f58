#!/bin/sh
# Runs a test program under Wine, on the display of its prefix's own when the test session gave
# the prefix one (see test-session.sh): the entries in prefixes of their own run side by side,
# and their tests read their windows back from the screen. A display named there that has ended
# fails the test, which would read another's windows instead.
record=$WINEPREFIX/.zevrin-test-display
if [ -e "$record" ]; then
  read -r display xvfb _ < "$record"
  comm=
  [ -z "$xvfb" ] || read -r comm 2>/dev/null < "/proc/$xvfb/comm"
  if [ "$comm" != Xvfb ]; then
    echo "the display $record names ($display, Xvfb $xvfb) has ended" >&2
    exit 1
  fi
  DISPLAY=$display
  export DISPLAY
fi
exec wine "$@"
