#!/usr/bin/env bash
# Runs the WDM walk's test program in a fresh prefix of its own whose
# Windows version is 98: its tests, told to expect Windows 98, and then its
# walk alone, whose standard output through a pipe must be exactly the
# line for an empty category (Wine's text mode ends it with CR LF).
#   windows98.sh SCRIPTS-DIR PROGRAM.exe
set -uo pipefail
scripts=$1
program=$2
prefix=$("$scripts/wine-prefix.sh") || { echo "windows98.sh: no Wine prefix"; exit 1; }
cleanup() {
  WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
export WINEPREFIX=$prefix WINEARCH=win32
WINEDEBUG=-all wine reg add 'HKCU\Software\Wine' /v Version /d win98 /f >/dev/null 2>&1
wineserver -w

HV_EXPECT_WINDOWS_98=1 "$scripts/wine-exec.sh" "$program" --gtest_color=no || exit 1

want=$(printf 'There are no WDM image capture devices.\r\n' | od -An -tx1 | tr -d ' \n')
got=$("$scripts/wine-exec.sh" "$program" --list-wdm | od -An -tx1 | tr -d ' \n')
if [ "$got" != "$want" ]; then
  echo "standard output of the walk, byte by byte:"
  echo "  expected $want"
  echo "  got      $got"
  exit 1
fi
echo "the walk printed exactly: There are no WDM image capture devices.\\r\\n"
