#!/usr/bin/env bash
# Runs a cross-built Windows program under Wine: CTest's emulator for the
# Windows build. Uses $WINEPREFIX (a fresh prefix made by scripts/wine-prefix.sh)
# and keeps Wine's own chatter out of the output, except the reason a
# library failed to load.
set -u
export WINEARCH=win32
export WINEDEBUG=${HV_WINEDEBUG:--all,err+module}
if [ -z "${WINEPREFIX:-}" ]; then
  echo "wine-exec: WINEPREFIX is not set (scripts/test.sh makes a fresh one)" >&2
  exit 2
fi
exec wine "$@"
