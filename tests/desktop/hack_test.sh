#!/usr/bin/env bash
# The saver as an X screen-saver hack: kaleido on an X display of its own
# (Xvfb, 640x480 at the depth asked for) drawing into a window that a test
# program made (test_window.py) and resizes while it runs, onto the window
# XSCREENSAVER_WINDOW names and onto the root window (--root), in a window
# of its own (--window), with the frame rate (--fps), stopped and continued
# (SIGSTOP, SIGCONT) and ended by signals as a daemon ends it; the preview
# in a given window and in one of its own. What it showed is read from
# screenshots (xwd) and compared with the module's bitmaps by desktop_checks
# and hack_checks.
#
#   hack_test.sh --bin DIR --checks desktop_checks --hack-checks hack_checks
#                --clip CLIP.y4m --depth 16|24 --work DIR
#
# Every check prints "ok" or "FAIL"; the exit status is 1 when one failed.
# The work directory keeps the screenshots (*.png) for a look afterwards.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

bin="" checks="" hack_checks="" clip="" depth=24 work=""
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin=$2; shift 2 ;;
    --checks) checks=$2; shift 2 ;;
    --hack-checks) hack_checks=$2; shift 2 ;;
    --clip) clip=$2; shift 2 ;;
    --depth) depth=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "hack_test: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$bin" ] && [ -n "$checks" ] && [ -n "$hack_checks" ] && [ -n "$clip" ] && [ -n "$work" ] ||
  { echo "hack_test: see the usage above" >&2; exit 2; }
for tool in Xvfb xwd convert xdotool python3; do
  command -v "$tool" >/dev/null || { echo "hack_test: $tool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
done
rm -rf "$work"
mkdir -p "$work"
# shellcheck source=desktop_lib.sh
. "$here/desktop_lib.sh"

started=""
cleanup() {
  [ -n "$started" ] && kill -CONT "$started" 2>/dev/null && kill "$started" 2>/dev/null
  [ -n "${WINDOW_PID:-}" ] && kill "$WINDOW_PID" 2>/dev/null
  stop_xvfb
}
trap cleanup EXIT
start_xvfb "$depth" || exit 1

unset HV_DISPLAY HV_SOUND WAYLAND_DISPLAY XSCREENSAVER_WINDOW
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
export HV_SYSTEM_DIR="$work/system" HV_REGISTRY_FILE="$work/registry.reg"
export HV_DIALOGS=headless HV_MESSAGE_LOG="$work/boxes.txt" HV_CAPTURE=headless
export HV_CLIP_FILE="$clip"
log="$HV_SYSTEM_DIR/HVERRORS.TXT"

ended_with() {  # ended_with NAME WHAT EXPECTED SECONDS
  local code
  code=$(wait_exit "$1" "$4")
  [ "$code" = "$3" ] && ok "$2; kaleido ends with $3" || { fail "$2; kaleido ends with $3 (got $code)"; sed 's/^/     /' "$work/$1.err"; }
}
window_open() {  # window_open WIDTH HEIGHT: the test program's window, its id in $window
  coproc WINDOW { exec python3 "$here/test_window.py" "$1" "$2"; }
  read -r -t 10 window <&"${WINDOW[0]}" || window=""
  [ -n "$window" ] || fail "the test program shows its window"
}
window_size() {  # window_size WIDTH HEIGHT: its owner resizes it
  local answer=""
  echo "size $1 $2" >&"${WINDOW[1]}"
  read -r -t 10 answer <&"${WINDOW[0]}"
  [ "$answer" = sized ] || fail "the test program resizes its window to $1x$2"
}
window_close() {  # the test program destroys its window and ends
  local pid=$WINDOW_PID
  eval "exec ${WINDOW[1]}>&-"
  wait "$pid" 2>/dev/null
}
saver_window() {  # the saver's own window, by its title
  xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1
}
geometry_of() {  # geometry_of WINDOW: X,Y,W,H
  local X=0 Y=0 WIDTH=0 HEIGHT=0 WINDOW SCREEN
  eval "$(xdotool getwindowgeometry --shell "$1" 2>/dev/null)"
  echo "$X,$Y,$WIDTH,$HEIGHT"
}

# The user's stored settings (a sensitivity 5 higher), which the runs'
# settings for themselves (--weight, --object) must leave as they are.
HV_DIALOG_SCRIPT="key 1001 right, ok" "$bin/kaleido" configure >"$work/configure.out" 2>&1 &&
  cp "$HV_REGISTRY_FILE" "$work/registry-stored.reg" || fail "the settings are stored: $(cat "$work/configure.out")"

# --- another program's window, resized while the saver draws into it
section "--window-id: a test program's window, resized while the saver runs"
window_open 640 480
start windowid run --window-id "$window" --seconds 120
if watch_for windowid 30 "$checks" logo --bin "$bin"; then ok "the start logo in the window (windowid.png)"
else fail "the start logo in the window"; checks_of windowid; fi
if watch_for windowid 40 "$checks" scene --bin "$bin" --clip; then
  ok "the scene fills the 640x480 window: title, logos, the clip, the object (windowid.png)"
else fail "the scene fills the 640x480 window (windowid.png)"; fi
checks_of windowid
cp "$work/windowid.png" "$work/windowid-640x480.png"
for size in 400x480 640x240 320x240 560x420; do
  window_size "${size%x*}" "${size#*x}"
  if watch_for "windowid-$size" 15 "$hack_checks" scene --bin "$bin" --area "0,0,${size%x*},${size#*x}"; then
    ok "resized to $size by its owner, the picture follows: as large as fits, black around it (windowid-$size.png)"
  else fail "resized to $size by its owner, the picture follows (windowid-$size.png)"; fi
  checks_of "windowid-$size"
done
running windowid && ok "the saver runs on through the resizing" || fail "the saver runs on through the resizing"
window_close
ended_with windowid "the window destroyed by its owner ends the run" 0 30
grep -q "^kaleido: the run ended after" "$work/windowid.out" && ok "the run's end is reported" || fail "the run's end is reported"

# --- the daemon's window: XSCREENSAVER_WINDOW with -root, the frame rate, SIGTERM
section "-root on the window XSCREENSAVER_WINDOW names, with -fps; SIGTERM"
window_open 640 480
XSCREENSAVER_WINDOW=$window start daemon run -root -fps -no-logo --seconds 120
if watch_for daemon 40 "$checks" scene --bin "$bin" --clip; then ok "the scene on the daemon's window (daemon.png)"
else fail "the scene on the daemon's window (daemon.png)"; fi
checks_of daemon
if watch_for daemon 10 "$hack_checks" fps --bin "$bin"; then ok "-fps: $(grep '^fps' "$work/daemon.checks") at the top left (daemon.png)"
else fail "-fps: the frame rate at the top left (daemon.png)"; fi
checks_of daemon
sent=$SECONDS
kill -TERM "$started"
ended_with daemon "SIGTERM ends the run as a key does" 0 30
echo "     (ended within $((SECONDS - sent)) s of SIGTERM)"
grep -q "^kaleido: the run ended after" "$work/daemon.out" && ok "the run's end is reported" || fail "the run's end is reported"
shot daemon-after
if "$checks" gone "$work/daemon-after.ppm" --bin "$bin" >"$work/daemon-after.checks" 2>&1; then
  ok "the window is given back to its owner's background (daemon-after.png)"
else fail "the window is given back to its owner's background (daemon-after.png)"; fi
checks_of daemon-after
window_close

# --- stopped and continued: the object goes on where it was
section "--root on the root window: SIGSTOP and SIGCONT, then SIGINT"
# The null device's still picture pushes nothing; without weight the globe
# drifts at its first speed, 30 pixels a second each way, from (100, 100).
unset HV_CLIP_FILE
start stopped run --root --no-logo --weight 0 --seconds 120
export HV_CLIP_FILE="$clip"
object_in() {  # object_in NAME: "X Y" of the globe in the screenshot NAME, or nothing
  "$hack_checks" object "$work/$1.ppm" --bin "$bin" >"$work/$1.checks" 2>&1 && sed -n 's/^object //p' "$work/$1.checks"
}
for _ in $(seq 100); do shot stopped-start && [ -n "$(object_in stopped-start)" ] && break; sleep 0.2; done
# The screenshots as close to the signals as they can be; looked at afterwards.
shot stopped-before
kill -STOP "$started"
sleep 4
kill -CONT "$started"
sleep 0.5
shot stopped-after
sleep 1
shot stopped-later
before=$(object_in stopped-before) after=$(object_in stopped-after) later=$(object_in stopped-later)
echo "     the globe at ($before) before SIGSTOP, ($after) half a second after SIGCONT 4 s later, ($later) a second on"
if [ -n "$before" ] && [ -n "$after" ] && [ -n "$later" ]; then
  read -r bx by <<<"$before"
  read -r ax ay <<<"$after"
  read -r lx ly <<<"$later"
  # The stop's 4 s would be 120 pixels of the drift each way (or up to a
  # wall); the half second and the screenshots around it, some 20.
  dx=$((ax - bx)) dy=$((ay - by))
  [ "${dx#-}" -lt 60 ] && [ "${dy#-}" -lt 60 ] && ok "continued, the globe goes on where it was: moved by ($dx, $dy)" ||
    fail "continued, the globe goes on where it was: it jumped by ($dx, $dy)"
  [ "$lx,$ly" != "$ax,$ay" ] && ok "and it moves on" || fail "and it moves on"
else
  fail "the globe is found in each screenshot (stopped-*.png)"
  checks_of stopped-after
fi
running stopped && ok "the saver survives the stop" || fail "the saver survives the stop"
kill -INT "$started"
ended_with stopped "SIGINT ends the run as a key does" 0 30

# --- a window of its own
section "-window: a window of its own, resized; a key"
start own run -window -no-logo --object ball --seconds 120
own=""
for _ in $(seq 100); do own=$(saver_window Halvard); [ -n "$own" ] && break; sleep 0.1; done
if [ -n "$own" ]; then
  ok "the saver's window shows: $(geometry_of "$own")"
  if watch_for own-ball 20 "$hack_checks" object --bin "$bin" --sheet 144; then
    ok "--object ball: the beach ball flies, $(grep '^object' "$work/own-ball.checks") (own-ball.png)"
  else fail "--object ball: the beach ball flies (own-ball.png)"; fi
  checks_of own-ball
  xdotool windowsize "$own" 320 400
  sleep 0.5
  area=$(geometry_of "$own")
  if watch_for own 15 "$hack_checks" scene --bin "$bin" --area "$area"; then
    ok "resized to 320x400, the picture follows (own.png)"
  else fail "resized to 320x400, the picture follows (own.png)"; fi
  checks_of own
  IFS=, read -r ox oy _ _ <<<"$area"
  xdotool mousemove $((ox + 100)) $((oy + 100)) sleep 0.5 mousemove $((ox + 150)) $((oy + 120))
  sleep 1
  running own && ok "moving the mouse over it does not end the run" || fail "moving the mouse over it does not end the run"
  xdotool key space
  ended_with own "a key ends the run" 0 30
else
  fail "the saver's window shows"
  wait_exit own 1 >/dev/null
fi

# --- the preview
section "preview --window-id: a settings program's preview pane, resized; then gone"
window_open 200 150
start pane preview --window-id "$window"
if watch_for pane 15 "$hack_checks" preview --bin "$bin" --area 0,0,200,150; then
  ok "a frame of the preview fills the 200x150 pane (pane.png)"
else fail "a frame of the preview fills the 200x150 pane (pane.png)"; fi
checks_of pane
window_size 400 300
if watch_for pane-400x300 15 "$hack_checks" preview --bin "$bin" --area 0,0,400,300; then
  ok "resized to 400x300, the preview fills it (pane-400x300.png)"
else fail "resized to 400x300, the preview fills it (pane-400x300.png)"; fi
checks_of pane-400x300
window_close
ended_with pane "the pane gone, the preview ends" 0 30
grep -q "until its window went away" "$work/pane.out" && ok "and says why: $(cat "$work/pane.out")" || fail "and says why"

section "preview in a window of its own; a key"
start ownpane preview
pane=""
for _ in $(seq 100); do pane=$(saver_window Ricochet); [ -n "$pane" ] && break; sleep 0.1; done
if [ -n "$pane" ]; then
  area=$(geometry_of "$pane")
  if watch_for ownpane 15 "$hack_checks" preview --bin "$bin" --area "$area"; then
    ok "the preview in a window of its own, $area (ownpane.png)"
  else fail "the preview in a window of its own, $area (ownpane.png)"; fi
  checks_of ownpane
  IFS=, read -r ox oy _ _ <<<"$area"
  xdotool mousemove $((ox + 20)) $((oy + 20))
  xdotool key space
  ended_with ownpane "a key ends the preview" 0 30
else
  fail "the preview's window shows"
  wait_exit ownpane 1 >/dev/null
fi

# --- what is refused
section "windows that are not there"
"$bin/kaleido" run --window-id 0x3fffff1 >"$work/nowindow.out" 2>&1
code=$?
[ "$code" = 2 ] && grep -q "there is no window 0x3fffff1" "$work/nowindow.out" &&
  ok "--window-id of no window: exit 2, $(cat "$work/nowindow.out")" || fail "--window-id of no window (exit $code): $(cat "$work/nowindow.out")"
"$bin/kaleido" preview --window-id 0x3fffff1 >"$work/nopane.out" 2>&1
code=$?
[ "$code" = 2 ] && grep -q "there is no window 0x3fffff1" "$work/nopane.out" &&
  ok "preview --window-id of no window: exit 2" || fail "preview --window-id of no window (exit $code): $(cat "$work/nopane.out")"

# (The first run stores the camera's format beside them, as every first run does.)
saver_key() { sed -n '/^\[HKEY_LOCAL_MACHINE\\SOFTWARE\\Halvard\\Halvard Kaleido\\Ricochet\]/,/^$/p' "$1"; }
stored=$(saver_key "$work/registry-stored.reg") now=$(saver_key "$HV_REGISTRY_FILE")
[ -n "$stored" ] && [ "$stored" = "$now" ] &&
  ok "the stored settings are as they were after the runs with settings of their own ($(grep -c = <<<"$now") values)" ||
  fail "the stored settings are as they were after the runs with settings of their own: $(diff <(echo "$stored") <(echo "$now"))"
[ -e "$log" ] && fail "no error log after the runs: $(cat "$log")" || ok "no error log after the runs"
[ -s "$HV_MESSAGE_LOG" ] && fail "no message box after the runs: $(cat "$HV_MESSAGE_LOG")" || ok "no message box after the runs"

echo
[ "$failures" -eq 0 ] && echo "all checks passed" || echo "$failures checks FAILED"
[ "$failures" -eq 0 ]
