#!/bin/sh
# What a saver run costs the machine while it waits for the camera: each
# host program given runs `kaleido run --seconds S` (default 60) on the
# null device and on the demo clip (and, asked for, on the fake V4L2 camera
# preloaded into the program), on the off-screen display and, where Xvfb
# and SDL are there, on SDL's screen under an X server of its own.
# Every run is timed with /usr/bin/time -v; one more run of each, under
# `strace -c -f`, counts the system calls by name.
#   bench/run/idle_cost.sh [KALEIDO...]   (default: build/native/bin/kaleido)
# Environment: SECONDS_PER_RUN (60), CLIP (build/native/demo/demo.y4m),
# XVFB_DISPLAY (a free display number, 209), SCREENS ("headless sdl"),
# DEVICES ("null clip"; "camera" runs the V4L2 plug-in on the fake camera
# FAKE_CAMERA names, build/native/bin/libhv_fake_camera.so), SCREEN_SIZE
# (Xvfb's, 1024x768x24).
# Prints per run: the share of one core (user + system over wall time), the
# maximum resident size, the wake-ups (voluntary context switches of all
# its threads) per second, the pictures and passes the host counted, and
# the five system calls made most often, per second of the run.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
[ $# -gt 0 ] || set -- "$root/build/native/bin/kaleido"
seconds=${SECONDS_PER_RUN:-60}
clip=${CLIP:-$root/build/native/demo/demo.y4m}
display=${XVFB_DISPLAY:-209}
screens=${SCREENS:-headless sdl}
devices=${DEVICES:-null clip}
fake_camera=${FAKE_CAMERA:-$root/build/native/bin/libhv_fake_camera.so}
screen_size=${SCREEN_SIZE:-1024x768x24}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/hv-idle.XXXXXX")
xvfb=""
cleanup() {
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

case " $screens " in
  *" sdl "*)
    if command -v Xvfb >/dev/null 2>&1; then
      Xvfb ":$display" -screen 0 "$screen_size" -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
      xvfb=$!
      # (Until the server answers, where xdpyinfo can ask it.)
      for _ in $(seq 1 100); do
        if [ -e "/tmp/.X11-unix/X$display" ]; then
          command -v xdpyinfo >/dev/null 2>&1 || break
          DISPLAY=":$display" xdpyinfo >/dev/null 2>&1 && break
        fi
        sleep 0.05
      done
    else
      screens=headless
    fi
    ;;
esac

# run NAME SCREEN DEVICE KALEIDO WRAPPER...: one run, its report in $scratch/NAME.*
run() {
  name=$1 screen=$2 device=$3 kaleido=$4
  shift 4
  rm -rf "$scratch/system" "$scratch/registry.reg"
  mkdir -p "$scratch/system"
  if [ "$screen" = sdl ]; then
    # (SDL_VIDEODRIVER=x11: without it a run now and then found no display
    # mode and did not start, on either renderer.)
    where="DISPLAY=:$display HV_DISPLAY=sdl SDL_VIDEODRIVER=x11"
  else
    where="HV_DISPLAY=headless"
  fi
  camera="HV_CAPTURE=headless"
  [ "$device" = clip ] && camera="HV_CAPTURE=headless HV_CLIP_FILE=$clip"
  [ "$device" = camera ] && camera="LD_PRELOAD=$fake_camera"
  # shellcheck disable=SC2086 # the assignments split on purpose
  env HV_REGISTRY_FILE="$scratch/registry.reg" HV_SYSTEM_DIR="$scratch/system" HV_DIALOGS=headless \
    $where $camera "$@" "$kaleido" run --seconds "$seconds" \
    >"$scratch/$name.out" 2>"$scratch/$name.err" || true
}

for kaleido in "$@"; do
  for screen in $screens; do
    for device in $devices; do
      run time "$screen" "$device" "$kaleido" /usr/bin/time -v -o "$scratch/time.txt"
      user=$(sed -n 's/.*User time (seconds): //p' "$scratch/time.txt")
      system=$(sed -n 's/.*System time (seconds): //p' "$scratch/time.txt")
      wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$scratch/time.txt" |
        awk -F: '{ s = 0; for (i = 1; i <= NF; ++i) s = s * 60 + $i; print s }')
      rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$scratch/time.txt")
      switches=$(sed -n 's/.*Voluntary context switches: //p' "$scratch/time.txt")
      pictures=$(sed -n 's/^kaleido: \([0-9]*\) pictures in.*/\1/p' "$scratch/time.out")
      passes=$(sed -n 's/^kaleido: the run ended after \([0-9]*\) passes/\1/p' "$scratch/time.out")
      printf '%s, %s, %s device: %s%% of a core (user %s s + system %s s over %s s), %s KB max resident, %s wake-ups per second, %s pictures, %s passes\n' \
        "$kaleido" "$screen" "$device" \
        "$(awk -v u="$user" -v s="$system" -v w="$wall" 'BEGIN { printf "%.2f", (w > 0 ? 100 * (u + s) / w : 0) }')" \
        "$user" "$system" "$wall" "$rss" \
        "$(awk -v n="$switches" -v w="$wall" 'BEGIN { printf "%.0f", (w > 0 ? n / w : 0) }')" \
        "${pictures:-?}" "${passes:-?}"
      [ -n "$pictures" ] || sed 's/^/    kaleido: /' "$scratch/time.err" | head -5
      run strace "$screen" "$device" "$kaleido" strace -c -f -o "$scratch/strace.txt"
      awk -v w="$seconds" '$1 ~ /^[0-9.]+$/ && NF >= 5 && $NF != "total" {
          printf "%s %.1f\n", $NF, $4 / w }' "$scratch/strace.txt" | sort -k2 -n -r | head -5 |
        awk '{ printf "    %s: %s calls per second\n", $1, $2 }'
    done
  done
done
