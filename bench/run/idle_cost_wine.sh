#!/usr/bin/env bash
# What the Windows pack's saver run costs under Wine while it waits for the
# camera. For each setting of Direct3D's command stream thread asked for, a
# fresh 32-bit prefix with the pack installed (scripts/install-wine.sh) on an
# X display of its own (640x480x16); first Wine's own use of the processor
# for S seconds while a program of ours waits for messages in a window of its
# own (wine_idle_window.exe, bench/wine/), then, for each directory of built
# Windows files given, `Kaleido.scr /s` on the null device for S seconds
# (ended with a key). The processor time (user + system, every thread) is
# read from /proc: of the Kaleido.scr process itself, and of every process
# of the prefix (the wineserver and Wine's services included).
#   bench/run/idle_cost_wine.sh [BIN-DIR...]   (default: build/win32/bin)
# Environment: SECONDS_PER_RUN (60); XVFB_DISPLAY (a free display number,
# 208); WINE_CSMT: the settings to measure, "default" (Wine's own: the
# thread on), 0 (off) or 1 (on), several separated by spaces ("default 0"
# when unset); IDLE_PROGRAM (the idle program; default wine_idle_window.exe
# of the first directory, else Wine's notepad).
# The saver's process is shown whole and split into its main thread (the
# saver itself and the part of Wine's DirectDraw it calls) and Direct3D's
# threads (Wine's command stream thread and Mesa's rasterizer threads).
# Then the floor: our wine_flip_loop.exe (bench/wine/, beside the idle
# program) flipping a 640x480x16 display 30 times a second for S seconds
# and doing nothing else, which is what presenting the saver's frames costs
# Wine by itself (FLIP_LOOP=0 leaves it out).
# Output: one line per run, then a table of the figures (% of one core).
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
[ $# -gt 0 ] || set -- "$root/build/win32/bin"
seconds=${SECONDS_PER_RUN:-60}
display=${XVFB_DISPLAY:-208}
settings=${WINE_CSMT:-default 0}
idle_program=${IDLE_PROGRAM:-}
if [ -z "$idle_program" ] && [ -f "$1/wine_idle_window.exe" ]; then idle_program=$(cd "$1" && pwd)/wine_idle_window.exe; fi
flip_loop=""
if [ "${FLIP_LOOP:-1}" != 0 ] && [ -n "$idle_program" ] && [ -f "$(dirname "$idle_program")/wine_flip_loop.exe" ]; then
  flip_loop=$(dirname "$idle_program")/wine_flip_loop.exe
fi
hz=$(getconf CLK_TCK)

xvfb=""
prefix=""
cleanup() {
  [ -n "$prefix" ] && WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
  [ -n "$prefix" ] && rm -rf "$prefix"
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
}
trap cleanup EXIT
[ -e "/tmp/.X$display-lock" ] && { echo "idle_cost_wine: display :$display is taken (XVFB_DISPLAY)" >&2; exit 1; }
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
# The first process of this prefix whose command line holds $1.
prefix_process() {
  local found="" pid
  for _ in $(seq 1 200); do
    found=$(for pid in $(prefix_pids); do
      grep -qa "$1" "/proc/$pid/cmdline" 2>/dev/null && echo "$pid"; done | head -1)
    [ -n "$found" ] && break
    sleep 0.05
  done
  echo "$found"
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
settle() { WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1; WINEPREFIX=$prefix wineserver -w >/dev/null 2>&1; }

table=()
for setting in $settings; do
  prefix=$("$root/scripts/wine-prefix.sh")
  export WINEPREFIX=$prefix
  case "$setting" in
    default) ;;
    0|1)
      # Direct3D's command stream thread off (Wine draws on the calling
      # thread) or on, for this prefix.
      wine reg add 'HKCU\Software\Wine\Direct3D' /v csmt /t REG_DWORD /d "$setting" /f >/dev/null 2>&1
      wineserver -w ;;
    *) echo "idle_cost_wine: WINE_CSMT takes default, 0 or 1, not $setting" >&2; exit 2 ;;
  esac
  label="csmt $setting"

  # Wine's own use with a program that does nothing but wait for messages
  # in a window of its own: the wineserver, Wine's services and the
  # program's X connection, settled.
  if [ -n "$idle_program" ]; then wine "$idle_program" >/dev/null 2>&1 & else wine notepad >/dev/null 2>&1 & fi
  idler=$!
  sleep 5
  mapfile -t pids < <(prefix_pids)
  before=$(ticks "${pids[@]}")
  sleep "$seconds"
  idle=$(( $(ticks "${pids[@]}") - before ))
  kill "$idler" 2>/dev/null
  wait "$idler" 2>/dev/null
  settle

  if [ -n "$flip_loop" ]; then
    wine "$flip_loop" 30 $((seconds + 10)) >/dev/null 2>&1 &
    job=$!
    looper=$(prefix_process wine_flip_loop)
    sleep 5
    mapfile -t pids < <(prefix_pids)
    all_before=$(ticks "${pids[@]}")
    own_before=$(ticks "$looper")
    sleep "$seconds"
    all=$(( $(ticks "${pids[@]}") - all_before ))
    own=$(( $(ticks "$looper") - own_before ))
    rss=$(awk '/VmHWM/ { print $2 }' "/proc/$looper/status" 2>/dev/null)
    wait "$job"
    settle
    printf '%s (%s): 30 flips a second and nothing else, %s s: the process %s%% of a core (peak resident %s KB); all of the prefix %s%%; beyond Wine'"'"'s idle use %s%%\n' \
      "$flip_loop" "$label" "$seconds" "$(share "$own" "$seconds")" "${rss:-?}" "$(share "$all" "$seconds")" \
      "$(share $((all - idle)) "$seconds")"
    table+=("$(printf '%-12s %8s %8s %8s %8s %8s %10s  %s' "$label" "$(share "$own" "$seconds")" - \
      "$(share "$all" "$seconds")" "$(share "$idle" "$seconds")" "$(share $((all - idle)) "$seconds")" "${rss:-?}" \
      "flips only (wine_flip_loop.exe 30)")")
  fi

  for bin in "$@"; do
    "$root/scripts/install-wine.sh" "$prefix" --from "$bin" >/dev/null
    scr='C:\Program Files\Halvard\Kaleido\Kaleido.scr'
    wine "$scr" /s >/dev/null 2>&1 &
    job=$!
    saver=$(prefix_process Kaleido.scr)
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
    settle
    printf '%s (%s): Kaleido.scr /s on the null device, %s s: the process %s%% of a core (its main thread %s%%, Direct3D'"'"'s threads %s%%; peak resident %s KB); all of the prefix %s%%; Wine with an idle program beforehand %s%%; the run beyond Wine'"'"'s idle use %s%%\n' \
      "$bin" "$label" "$seconds" "$(share "$own" "$seconds")" "$(share "$main" "$seconds")" \
      "$(share "$d3d" "$seconds")" "${rss:-?}" "$(share "$all" "$seconds")" \
      "$(share "$idle" "$seconds")" "$(share $((all - idle)) "$seconds")"
    table+=("$(printf '%-12s %8s %8s %8s %8s %8s %10s  %s' "$label" "$(share "$own" "$seconds")" \
      "$(share "$main" "$seconds")" "$(share "$all" "$seconds")" "$(share "$idle" "$seconds")" \
      "$(share $((all - idle)) "$seconds")" "${rss:-?}" "$bin")")
  done
  WINEPREFIX=$prefix wineserver -k >/dev/null 2>&1
  rm -rf "$prefix"
  prefix=""
done
printf '\n%-12s %8s %8s %8s %8s %8s %10s  %s\n' setting saver% main% prefix% idle% beyond% peak-KB build
printf '%s\n' "${table[@]}"
