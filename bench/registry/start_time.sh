#!/bin/sh
# The saver's start on big settings files: `kaleido run --frames 1 --no-logo`
# on the off-screen display, timed with /usr/bin/time -v, for a file of
# 5,000 keys (about 370 KB) and one of 200,000 (about 15 MB, the file may
# have up to 16 MB), with the saver's own keys after all the others.
#   bench/registry/start_time.sh [KALEIDO...]   (default: build/native/bin/kaleido)
# Prints one line per program and file: wall time, maximum resident size, exit status.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -gt 0 ] || set -- "$root/build/native/bin/kaleido"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/hv-start.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
saver='
[HKEY_LOCAL_MACHINE\SOFTWARE\Halvard]
"Capture Device Index"=dword:00000000
"Capture Driver Name"="Cam A"
"WDM Driver Name"=""
"ResolutionX"=dword:00000140
"ResolutionY"=dword:000000f0
"PixelFormat"=dword:00000001

[HKEY_LOCAL_MACHINE\SOFTWARE\Halvard\Halvard Kaleido\Ricochet]
"Balance/Gain Frequency"=dword:00000078
"Sleep Mode"=dword:00000000
"Sleep Mode Delay"=dword:00000005
"Mute"=dword:00000001
"Object"="Beach Ball"
"Sensitivity"=dword:0000003c
"Weight"=dword:00000032
"Maximum Speed"=dword:00000032'
for keys in 5000 200000; do
  "$root/tests/settings/make_registry_file.sh" "$keys" > "$scratch/keys-$keys.reg"
  printf '%s\n' "$saver" >> "$scratch/keys-$keys.reg"
done
for kaleido in "$@"; do
  for keys in 5000 200000; do
    mkdir -p "$scratch/system"
    env HV_REGISTRY_FILE="$scratch/keys-$keys.reg" HV_SYSTEM_DIR="$scratch/system" HV_DISPLAY=headless \
      HV_DIALOGS=headless HV_CAPTURE=headless "HV_CAPTURE_DRIVERS=Cam A|1.0" \
      /usr/bin/time -v "$kaleido" run --frames 1 --no-logo > "$scratch/time.txt" 2>&1 || true
    printf '%s, %s keys (%s bytes): %s s, %s KB, exit %s\n' "$kaleido" "$keys" \
      "$(wc -c < "$scratch/keys-$keys.reg" | tr -d ' ')" \
      "$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$scratch/time.txt")" \
      "$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$scratch/time.txt")" \
      "$(sed -n 's/.*Exit status: //p' "$scratch/time.txt")"
  done
done
