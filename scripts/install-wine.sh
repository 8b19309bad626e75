#!/usr/bin/env bash
# Installs the Windows pack (Kaleido.scr, the Ricochet module and its
# plug-ins) into a Wine prefix, in the layout of install/README.md, and
# records where it went in the pack's registry value InstallDir.
#
#   scripts/install-wine.sh PREFIX [--from DIR]
#
# PREFIX  an existing 32-bit Wine prefix (scripts/wine-prefix.sh makes a fresh one)
# --from  the directory holding the built files (default: build/win32/bin)
#
# Files are copied under a temporary name and renamed into place, so that an
# interrupted install never leaves half a file behind.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() { sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

prefix=""
from="$root/build/win32/bin"
while [ $# -gt 0 ]; do
  case "$1" in
    --from) [ $# -ge 2 ] || usage; from=$2; shift 2 ;;
    -h|--help) usage ;;
    -*) echo "install-wine: unknown option $1" >&2; usage ;;
    *) [ -z "$prefix" ] || usage; prefix=$1; shift ;;
  esac
done
[ -n "$prefix" ] || usage
[ -d "$prefix/drive_c/windows" ] || { echo "install-wine: $prefix is not a Wine prefix" >&2; exit 1; }
prefix=$(cd "$prefix" && pwd)
[ -d "$from" ] || { echo "install-wine: no directory $from (build the Windows configuration first)" >&2; exit 1; }

# Beside the host: the module, the localization library it imports, the
# plug-ins the module looks for beside itself before the system directory,
# and the help the settings dialogs open.
beside=(Kaleido.scr HVKRC.dll KaleidoLocalization.dll HVCapVideo.DLL HVNullVideo.DLL Kaleido.html)
# In the system directory, where every saver of the pack finds them: the
# pack's shared HV_* plug-ins.
shared=(HV_ClipVideo.DLL)

for f in "${beside[@]}" "${shared[@]}"; do
  [ -f "$from/$f" ] || { echo "install-wine: $from/$f is missing" >&2; exit 1; }
done

win_dir='C:\Program Files\Halvard\Kaleido'
dir="$prefix/drive_c/Program Files/Halvard/Kaleido"
# A 64-bit prefix keeps 32-bit system libraries in syswow64.
system="$prefix/drive_c/windows/system32"
reg_view=()
if [ -d "$prefix/drive_c/windows/syswow64" ]; then
  system="$prefix/drive_c/windows/syswow64"
  reg_view=(/reg:32)
fi

put() {  # put FILE DIRECTORY
  local tmp="$2/.$1.installing"
  cp -f "$from/$1" "$tmp"
  mv -f "$tmp" "$2/$1"
  echo "  $1 -> $2"
}

echo "== installing the pack from $from into $prefix"
mkdir -p "$dir"
for f in "${beside[@]}"; do put "$f" "$dir"; done
for f in "${shared[@]}"; do put "$f" "$system"; done

export WINEPREFIX=$prefix WINEDEBUG=-all
wine reg add 'HKLM\SOFTWARE\Halvard\Halvard Kaleido' /v InstallDir /t REG_SZ /d "$win_dir" /f "${reg_view[@]}" \
  >/dev/null
echo "== installed in $win_dir; run it with: WINEPREFIX=$prefix wine '$win_dir\\Kaleido.scr' /s"
