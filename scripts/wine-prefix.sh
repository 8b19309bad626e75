#!/usr/bin/env bash
# Creates a fresh 32-bit Wine prefix and prints its path. Wine's window
# manager integration and audio driver are turned off, so dialogs close at
# once and sounds play nowhere.
set -euo pipefail
prefix=$(mktemp -d "${TMPDIR:-/tmp}/hv-wine.XXXXXX")
export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Drivers' /v Audio /d "" /f >/dev/null 2>&1
wineserver -w
echo "$prefix"
