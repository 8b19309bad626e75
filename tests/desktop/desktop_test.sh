#!/usr/bin/env bash
# The saver on a Linux desktop as a person runs it: `kaleido run` on an X
# display of its own (Xvfb, 640x480 at the depth asked for) with the demo
# clip as the camera, on the screen it chooses by itself (SDL's, since
# DISPLAY is set; SDL_VIDEODRIVER=x11 so that SDL cannot fall back to
# drawing nowhere). What it showed is read from screenshots (xwd) and
# compared with the module's bitmaps by desktop_checks; keys and the mouse
# come from xdotool; what SDL's disk audio driver wrote is searched for the
# clicks.
#
#   desktop_test.sh --bin DIR --checks desktop_checks --clip CLIP.y4m --depth 16|24 --work DIR
#
# Every check prints "ok" or "FAIL"; the exit status is 1 when one failed.
# The work directory keeps the screenshots (*.png) for a look afterwards.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

bin="" checks="" clip="" depth=24 work=""
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin=$2; shift 2 ;;
    --checks) checks=$2; shift 2 ;;
    --clip) clip=$2; shift 2 ;;
    --depth) depth=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "desktop_test: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$bin" ] && [ -n "$checks" ] && [ -n "$clip" ] && [ -n "$work" ] || { echo "desktop_test: see the usage above" >&2; exit 2; }
for tool in Xvfb xwd convert xdotool python3; do
  command -v "$tool" >/dev/null || { echo "desktop_test: $tool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
done
rm -rf "$work"
mkdir -p "$work"

# shellcheck source=desktop_lib.sh
. "$here/desktop_lib.sh"

# --- an X display of our own (Xvfb chooses a free number)
cleanup() {
  [ -n "$started" ] && kill -CONT "$started" 2>/dev/null && kill "$started" 2>/dev/null
  stop_xvfb
}
trap cleanup EXIT
start_xvfb "$depth" || exit 1

# The saver chooses its screen and its sound by itself; its files stay here.
unset HV_DISPLAY HV_SOUND WAYLAND_DISPLAY
export SDL_VIDEODRIVER=x11
export HV_SYSTEM_DIR="$work/system" HV_REGISTRY_FILE="$work/registry.reg"
export HV_DIALOGS=headless HV_MESSAGE_LOG="$work/boxes.txt" HV_CAPTURE=headless
export HV_CLIP_FILE="$clip"
log="$HV_SYSTEM_DIR/HVERRORS.TXT"

# --- helpers to run the host and look at the screen
saver_window() {  # the saver's window: shown, named Halvard, covering the screen
  local w
  for w in $(xdotool search --onlyvisible --name '^Halvard$' 2>/dev/null); do
    xdotool getwindowgeometry "$w" 2>/dev/null | grep -q 'Geometry: 640x480' && { echo "$w"; return; }
  done
}
watch_for() {  # watch_for NAME SECONDS CHECK-ARGS...: screenshots until desktop_checks passes on one
  local name=$1 seconds=$2 attempt; shift 2
  local until=$((SECONDS + seconds))
  while [ "$SECONDS" -lt "$until" ]; do
    if shot "$name" && "$checks" "$@" "$work/$name.ppm" --bin "$bin" >"$work/$name.checks" 2>&1; then
      return 0
    fi
    running "$name" || break
    sleep 0.1
  done
  return 1
}

# --- a whole run on the clip: logo, scene, sounds, the mouse, a key
section "a run on the demo clip, full screen on the desktop's $depth-bit screen"
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" HV_SOUND_LOG="$work/sounds.txt"
start clip run --seconds 120
# (The start logo lasts 96 screen refreshes.)
if watch_for clip 30 logo; then ok "the start logo shows in the middle of the screen (clip.png)"; cp "$work/clip.png" "$work/logo.png"
else fail "the start logo shows in the middle of the screen"; checks_of clip; fi
if watch_for clip 40 scene --clip; then ok "the scene shows: title, logos, the clip in the camera window, the object (clip.png)"
else fail "the scene shows: title, logos, the clip in the camera window, the object (clip.png)"; fi
checks_of clip
cp "$work/clip.png" "$work/scene.png"
window=$(saver_window)
geometry=$(xdotool getwindowgeometry "$window" 2>/dev/null | tr -s ' \n' ' ')
case "$geometry" in *"Geometry: 640x480"*) ok "the saver's window covers the screen: $geometry" ;;
  *) fail "the saver's window covers the screen: $geometry" ;; esac
for _ in $(seq 300); do
  grep -q -E '^[0-9]+ (101|10[3-9]|11[01])$' "$work/sounds.txt" 2>/dev/null && break
  running clip || break
  sleep 0.2
done
impacts=$(grep -c -E '^[0-9]+ (101|10[3-9]|11[01])$' "$work/sounds.txt" 2>/dev/null)
[ "${impacts:-0}" -ge 1 ] && ok "the hand pushed the object: $impacts impact sounds" || fail "the hand pushed the object: no impact sound"
xdotool mousemove 100 100 sleep 0.3 mousemove 500 300 sleep 0.3 mousemove 320 240
sleep 1
if running clip && watch_for clip 10 scene --clip; then ok "moving the mouse does not end the run"
else fail "moving the mouse does not end the run"; fi
xdotool key space
code=$(wait_exit clip 30)
[ "$code" = 0 ] && ok "a key ends the run; kaleido ends with 0" || fail "a key ends the run; kaleido ends with 0 (got $code)"
shot after
if "$checks" gone "$work/after.ppm" --bin "$bin" >"$work/after.checks" 2>&1; then ok "the saver is gone from the screen (after.png)"
else fail "the saver is gone from the screen (after.png)"; fi
checks_of after
if "$checks" sound "$work/audio.raw" --bin "$bin" >"$work/audio.checks" 2>&1; then ok "the clicks reached SDL's audio"
else fail "the clicks reached SDL's audio"; fi
checks_of audio
[ -e "$log" ] && fail "no error log after the run: $(cat "$log")" || ok "no error log after the run"
[ -s "$HV_MESSAGE_LOG" ] && fail "no message box after the run: $(cat "$HV_MESSAGE_LOG")" || ok "no message box after the run"
unset SDL_DISKAUDIOFILE HV_SOUND_LOG

# --- the ways the window goes
ends_with() {  # ends_with NAME WHAT EXPECTED-CODE COMMAND...: a run without logos ended by COMMAND WINDOW
  local name=$1 what=$2 expected=$3; shift 3
  start "$name" run --no-logo --seconds 120
  local window="" i
  for i in $(seq 100); do window=$(saver_window); [ -n "$window" ] && break; sleep 0.1; done
  if [ -z "$window" ]; then fail "$what: the saver's window shows"; wait_exit "$name" 5 >/dev/null; return; fi
  sleep 1
  echo "     window $window: $(xwininfo -id "$window" 2>&1 | grep -E 'xwininfo|Map State' | tr -s ' \n' ' ')"
  "$@" "$window"
  local code
  code=$(wait_exit "$name" 30)
  case "$expected" in
    any) [ "$code" != timeout ] && ok "$what ends the run (kaleido ends with $code)" || fail "$what ends the run (timeout)" ;;
    *) [ "$code" = "$expected" ] && ok "$what ends the run; kaleido ends with $expected" ||
         fail "$what ends the run; kaleido ends with $expected (got $code)" ;;
  esac
}
section "the saver's window closed, hidden or taken away"
export SDL_AUDIODRIVER=dummy
ends_with close "a close request (as a window manager sends it)" 0 "$here/close_request.py"
ends_with hidden "the window hidden (it loses the focus)" 0 xdotool windowunmap
# The connection to the X server is cut: Xlib ends the process.
ends_with killed "the window's client killed (xdotool windowkill)" any xdotool windowkill

# --- the screen the saver chooses
section "the off-screen display, when asked for or when there is no desktop"
unset SDL_AUDIODRIVER
for how in "HV_DISPLAY=headless" "-u DISPLAY"; do
  name=offscreen-${how//[^a-zA-Z]/}
  # shellcheck disable=SC2086  # the words of $how are env's arguments
  env $how "$bin/kaleido" run --frames 20 --no-logo --snapshot-every 1 --out "$work/$name" >"$work/$name.out" 2>&1
  code=$?
  if [ "$code" = 0 ] && [ -s "$work/$name/snapshot-001.png" ] && [ -z "$(saver_window)" ]; then
    ok "env $how: the run draws off screen and leaves its snapshots, no window on the desktop"
  else
    fail "env $how: the run draws off screen and leaves its snapshots (exit $code): $(cat "$work/$name.out")"
  fi
done

# --- the sound follows the screen: heard with SDL's screen, not off screen
# (once, on the 24-bit screen; the runs draw nothing on it)
if [ "$depth" = 24 ]; then
  section "the clicks of a run off screen"
  for sound in "" sdl; do
    name=offscreen-sound${sound:+-$sound}
    HV_DISPLAY=headless HV_SOUND=$sound HV_SOUND_LOG="$work/$name.txt" SDL_AUDIODRIVER=disk \
      SDL_DISKAUDIOFILE="$work/$name.raw" "$bin/kaleido" run --seconds 14 --no-logo >"$work/$name.out" 2>&1
    impacts=$(grep -c -E '^[0-9]+ (101|10[3-9]|11[01])$' "$work/$name.txt" 2>/dev/null)
    [ "${impacts:-0}" -ge 1 ] || { fail "HV_SOUND=${sound:-(none)}: the hand pushed the object off screen too"; continue; }
    if [ -z "$sound" ]; then
      [ ! -e "$work/$name.raw" ] && ok "off screen, $impacts impact sounds recorded and none heard: SDL's audio never opened" ||
        fail "off screen, $impacts impact sounds recorded and none heard: SDL's audio never opened"
    elif "$checks" sound "$work/$name.raw" --bin "$bin" >"$work/$name.checks" 2>&1; then
      ok "HV_SOUND=sdl: off screen, the clicks are heard all the same"
    else
      fail "HV_SOUND=sdl: off screen, the clicks are heard all the same"
      checks_of "$name"
    fi
  done
fi

# --- no sound device
section "a machine without a sound device"
for driver in dummy no-such-driver; do
  export SDL_AUDIODRIVER=$driver HV_SOUND_LOG="$work/sounds-$driver.txt"
  start "silent-$driver" run --no-logo --seconds 120
  for _ in $(seq 300); do
    grep -q -E '^[0-9]+ (101|10[3-9]|11[01])$' "$HV_SOUND_LOG" 2>/dev/null && break
    running "silent-$driver" || break
    sleep 0.2
  done
  grep -q -E '^[0-9]+ (101|10[3-9]|11[01])$' "$HV_SOUND_LOG" 2>/dev/null && running "silent-$driver" &&
    ok "SDL_AUDIODRIVER=$driver: the saver runs on through its impact sounds" ||
    fail "SDL_AUDIODRIVER=$driver: the saver runs on through its impact sounds"
  xdotool key space
  code=$(wait_exit "silent-$driver" 30)
  [ "$code" = 0 ] && ok "SDL_AUDIODRIVER=$driver: a key ends it with 0" || fail "SDL_AUDIODRIVER=$driver: a key ends it with 0 (got $code)"
done
[ -e "$log" ] && fail "no error log after the runs: $(cat "$log")" || ok "no error log after the runs"

echo
[ "$failures" -eq 0 ] && echo "all checks passed" || echo "$failures checks FAILED"
[ "$failures" -eq 0 ]
