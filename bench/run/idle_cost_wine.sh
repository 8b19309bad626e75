#!/usr/bin/env bash
# What the Windows pack's saver run costs under Wine while it waits for the
# camera: for each directory of built Windows files given, a fresh 32-bit
# prefix with the pack installed (scripts/install-wine.sh) on an X display of
# its own (640x480x16); first Wine's own use of the processor for S seconds
# while a program waits for messages in a window of its own, then `Kaleido.scr /s` on the null device for S
# seconds (ended with a key). The processor time is read from /proc: of the
# Kaleido.scr process itself, and of every process of the prefix (the
# wineserver and Wine's services included).
#   bench/run/idle_cost_wine.sh [BIN-DIR...]   (default: build/win32/bin)
# Environment: SECONDS_PER_RUN (60), XVFB_DISPLAY (a free display number, 208),
# WINE_CSMT=0 to turn Direct3D's command stream thread off in the prefix.
# The saver's process is shown whole and split into its main thread (the
# saver itself and the part of Wine's DirectDraw it calls) and Direct3D's
# threads (Wine's command stream thread and Mesa's rasterizer threads).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -gt 0 ] || set -- "$root/build/win32/bin"
seconds=${SECONDS_PER_RUN:-60}
display=${XVFB_DISPLAY:-208}
hz=$(getconf CLK_TCK)

xvfb=""
prefix=""
cleanup() {
  [ -n "$prefix" ] && WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
  [ -n "$prefix" ] && rm -rf "$prefix"
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
}
trap cleanup EXIT
Xvfb ":$display" -screen 0 640x480x16 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 1 100); do
  [ -e "/tmp/.X11-unix/X$display" ] && break
  sleep 0.05
done
export DISPLAY=":$display" WINEARCH=win32 WINEDEBUG=-all

# The processes of this prefix.
prefix_pids() {
  for p in /proc/[0-9]*; do
    { tr '\0' '\n' <"$p/environ" | grep -qx "WINEPREFIX=$prefix"; } 2>/dev/null && echo "${p#/proc/}"
  done
}
# Processor ticks (user + system) of the given processes.
ticks() {
  local sum=0 t
  for pid in "$@"; do
    t=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat" 2>/dev/null) || continue
    sum=$((sum + ${t:-0}))
  done
  echo "$sum"
}
# Processor ticks of one thread of a process.
thread_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/task/$2/stat" 2>/dev/null || echo 0; }
# Processor ticks of the threads of Wine's Direct3D (its command stream and
# Mesa's rasterizer threads) in a process.
direct3d_ticks() {
  local sum=0 t name
  for task in /proc/"$1"/task/*; do
    name=$(cat "$task/comm" 2>/dev/null)
    case "$name" in
      wined3d_cs|llvmpipe-*) t=$(awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "$task/stat" 2>/dev/null); sum=$((sum + ${t:-0})) ;;
    esac
  done
  echo "$sum"
}
share() { awk -v t="$1" -v hz="$hz" -v s="$2" 'BEGIN { printf "%.2f", 100 * t / hz / s }'; }

for bin in "$@"; do
  prefix=$("$root/scripts/wine-prefix.sh")
  export WINEPREFIX=$prefix
  "$root/scripts/install-wine.sh" "$prefix" --from "$bin" >/dev/null
  if [ "${WINE_CSMT:-}" = 0 ]; then
    # Direct3D's command stream thread off: Wine draws on the calling thread.
    wine reg add 'HKCU\Software\Wine\Direct3D' /v csmt /t REG_DWORD /d 0 /f >/dev/null 2>&1
    wineserver -w
  fi
  scr='C:\Program Files\Halvard\Kaleido\Kaleido.scr'
  # Wine's own use with a program that does nothing but wait for messages
  # in a window of its own (Wine's notepad): the wineserver, Wine's services
  # and the program's X connection, settled.
  wine notepad >/dev/null 2>&1 &
  idler=$!
  sleep 5
  mapfile -t pids < <(prefix_pids)
  before=$(ticks "${pids[@]}")
  sleep "$seconds"
  idle=$(( $(ticks "${pids[@]}") - before ))
  kill "$idler" 2>/dev/null
  wait "$idler" 2>/dev/null
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
  WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1

  wine "$scr" /s >/dev/null 2>&1 &
  job=$!
  saver=""
  for _ in $(seq 1 200); do
    saver=$(for pid in $(prefix_pids); do
      grep -qa 'Kaleido.scr' "/proc/$pid/cmdline" 2>/dev/null && echo "$pid"; done | head -1)
    [ -n "$saver" ] && break
    sleep 0.05
  done
  sleep 5  # past the start logo
  mapfile -t pids < <(prefix_pids)
  all_before=$(ticks "${pids[@]}")
  saver_before=$(ticks "$saver")
  main_before=$(thread_ticks "$saver" "$saver")
  d3d_before=$(direct3d_ticks "$saver")
  sleep "$seconds"
  all=$(( $(ticks "${pids[@]}") - all_before ))
  own=$(( $(ticks "$saver") - saver_before ))
  main=$(( $(thread_ticks "$saver" "$saver") - main_before ))
  d3d=$(( $(direct3d_ticks "$saver") - d3d_before ))
  rss=$(awk '/VmHWM/ { print $2 }' "/proc/$saver/status" 2>/dev/null)
  xdotool key space >/dev/null 2>&1
  wait "$job"
  printf '%s%s: Kaleido.scr /s on the null device, %s s: the process %s%% of a core (its main thread %s%%, Direct3D'"'"'s threads %s%%; peak resident %s KB); all of the prefix %s%%; Wine with an idle program beforehand %s%%; the run beyond Wine'"'"'s idle use %s%%\n' \
    "$bin" "${WINE_CSMT:+ (csmt $WINE_CSMT)}" "$seconds" "$(share "$own" "$seconds")" "$(share "$main" "$seconds")" \
    "$(share "$d3d" "$seconds")" "${rss:-?}" "$(share "$all" "$seconds")" \
    "$(share "$idle" "$seconds")" "$(share $((all - idle)) "$seconds")"
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
  rm -rf "$prefix"
  prefix=""
done
