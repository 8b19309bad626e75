#!/usr/bin/env bash
# The settings dialogs of the installed Windows pack under Wine, as a person
# uses them: Kaleido.scr /c (and with no argument, and /c:<window>) shows
# the configure dialog on an X display of its own; dialog_driver.exe, a
# program in the same prefix, reads every control, changes them and presses
# OK or Cancel; `wine reg query` shows what was stored; the video button
# opens the video setup dialog, which under Wine has no capture window: no
# preview, no driver buttons, and OK warns. Keys go through xdotool.
#
#   dialogs_test.sh --bin DIR --driver dialog_driver.exe --work DIR [--display N]
#
# Every check prints "ok" or "FAIL"; the exit status is 1 when one failed.
# The work directory keeps the screenshots (*.png) for a look afterwards.
set -uo pipefail
src=$(cd "$(dirname "$0")/../../.." && pwd)

bin="" driver="" work="" display=""
while [ $# -gt 0 ]; do
  case "$1" in
    --bin) bin=$2; shift 2 ;;
    --driver) driver=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    *) echo "dialogs_test: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$bin" ] && [ -n "$driver" ] && [ -n "$work" ] || { echo "dialogs_test: see the usage above" >&2; exit 2; }
for tool in Xvfb xdotool import wine wineserver; do
  command -v "$tool" >/dev/null || { echo "dialogs_test: $tool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
done
rm -rf "$work"
mkdir -p "$work"

failures=0
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
section() { printf '\n== %s (at %d s)\n' "$*" "$SECONDS"; }

# --- an X display of our own and a fresh prefix
xvfb=""
cleanup() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  [ -n "${WINEPREFIX:-}" ] && case "$WINEPREFIX" in */hv-wine.*) rm -rf "$WINEPREFIX" ;; esac
}
trap cleanup EXIT
if [ -n "$display" ]; then
  Xvfb ":$display" -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  echo "$display" >"$work/display-number"
  sleep 1
else
  exec 3>"$work/display-number"
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  exec 3>&-
  for _ in $(seq 100); do [ -s "$work/display-number" ] && break; sleep 0.1; done
fi
[ -s "$work/display-number" ] && kill -0 "$xvfb" 2>/dev/null || { echo "dialogs_test: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$work/display-number")"
WINEPREFIX=$("$src/scripts/wine-prefix.sh") || { echo "dialogs_test: no Wine prefix"; exit 1; }
export WINEPREFIX WINEARCH=win32 WINEDEBUG=-all
echo "display $DISPLAY, prefix $WINEPREFIX"

reg() { wine reg "$@" 2>/dev/null | tr -d '\r'; }
drive() { wine "$driver" "$@" 2>&1 | tr -d '\r'; return "${PIPESTATUS[0]}"; }

section "install"
"$src/scripts/install-wine.sh" "$WINEPREFIX" --from "$bin" >/dev/null || { echo "dialogs_test: the install failed"; exit 1; }
pack='C:\Program Files\Halvard\Kaleido'
pack_dir="$WINEPREFIX/drive_c/Program Files/Halvard/Kaleido"
scr="$pack\\Kaleido.scr"
[ -f "$pack_dir/Kaleido.html" ] && ok "the help, Kaleido.html, is beside the host" || fail "Kaleido.html beside the host"
registry_baseline=$(reg query 'HKLM\SOFTWARE\Halvard' /s)

started=""
start_scr() {  # start_scr NAME ARGS...: Kaleido.scr in the background, its exit code into $work/NAME.exit
  local name=$1; shift
  rm -f "$work/$name.exit"
  ( wine "$scr" "$@" >"$work/$name.out" 2>&1; echo $? >"$work/$name.exit" ) &
  started=$!
}
wait_exit() {  # wait_exit NAME SECONDS: prints the exit code, or "timeout" (and ends the run)
  local name=$1 seconds=$2 i
  for i in $(seq $((seconds * 10))); do
    [ -s "$work/$name.exit" ] && { cat "$work/$name.exit"; return; }
    sleep 0.1
  done
  echo timeout
  kill "$started" 2>/dev/null
  wineserver -k >/dev/null 2>&1
  sleep 1
}
shot() { import -window root -display "$DISPLAY" -depth 8 "$work/$1.png" 2>/dev/null; }
settings='Ricochet Settings'
video='Video Setup'
# read NAME TITLE: the dialog's controls into $work/NAME.controls
read_dialog() { drive read "$2" >"$work/$1.controls"; }
control() { grep -E "^$2 " "$work/$1.controls"; }  # control NAME ID: its line
has() {  # has NAME ID WHAT...: the control's line holds each WHAT
  local name=$1 id=$2 line what; shift 2
  line=$(control "$name" "$id")
  for what in "$@"; do
    if [[ "$line" != *"$what"* ]]; then fail "control $id ($name): '$what' in '$line'"; return 1; fi
  done
  ok "control $id ($name): $*"
}
value_is() {  # value_is KEY NAME TYPE DATA: reg query shows "    NAME    TYPE    DATA"
  local line got want
  line=$(reg query "$1" /v "$2" | grep -F "    $2    " | head -1)
  got=$(printf '%s' "${line#*"    $2    "}" | tr -s ' ' | sed 's/ *$//')
  want=$(printf '%s %s' "$3" "$4" | sed 's/ *$//')
  if [ -n "$line" ] && [ "$got" = "$want" ]; then ok "\"$2\": $want"; else fail "\"$2\": $want, not '$got'"; fi
}
saver_key='HKLM\SOFTWARE\Halvard\Halvard Kaleido\Ricochet'
ball=$(drive text "$pack" 47)

# --- OK: every control read, changed, stored
section "Kaleido.scr /c: read the dialog, change every value, OK"
start_scr ok /c
if drive wait "$settings" 40 >/dev/null; then
  sleep 1
  shot configure
  ok "Kaleido.scr /c shows the configure dialog (configure.png)"
  read_dialog before "$settings"
  has before 1000 "sel=0" "items=$(drive text "$pack" 24)|$(drive text "$pack" 29)|$ball|"
  has before 1001 "pos=60 range=25..75"
  has before 1002 "pos=50 range=0..100"
  has before 1013 "pos=50 range=0..100"
  has before 1009 "pos=120 range=10..600"
  has before 1010 "text='120'"
  has before 1007 "disabled" "pos=5 range=1..60"
  has before 1008 "disabled" "text='5'"
  has before 1011 "check=0"
  has before 1012 "check=0"
  for id in 1006 1014 1015 1016 1017 1 2; do has before "$id" "shown enabled"; done
  # The arrow keys on the trackbar, after its mnemonic (Alt+S) gave it the focus.
  xdotool search --name "^$settings\$" windowfocus --sync >/dev/null 2>&1
  xdotool key --clearmodifiers alt+s Right >/dev/null 2>&1
  sleep 0.5
  read_dialog keys "$settings"
  has keys 1001 "pos=65"
  # The object list dropped: every item in view.
  drive do "$settings" "drop 1000 1" >/dev/null
  sleep 0.5
  shot configure-list
  drive do "$settings" "drop 1000 0" >/dev/null
  drive do "$settings" "choose 1000 2; bar 1001 40; bar 1002 70; bar 1013 30; click 1011; type 1008 12; type 1010 300; click 1012" ||
    fail "the changes are made"
  read_dialog after "$settings"
  has after 1011 "check=1"
  has after 1007 "enabled"
  has after 1008 "enabled" "text='12'"
  shot configure-changed
  drive do "$settings" "click 1" >/dev/null
else
  fail "Kaleido.scr /c shows the configure dialog: $(cat "$work/ok.out")"
fi
code=$(wait_exit ok 30)
[ "$code" = 0 ] && ok "OK ends Kaleido.scr with 0" || fail "OK ends Kaleido.scr with 0 (got $code)"
wineserver -w
value_is "$saver_key" Object REG_SZ "$ball"
value_is "$saver_key" Sensitivity REG_DWORD 0x28
value_is "$saver_key" Weight REG_DWORD 0x46
value_is "$saver_key" "Maximum Speed" REG_DWORD 0x1e
value_is "$saver_key" "Balance/Gain Frequency" REG_DWORD 0x12c
value_is "$saver_key" "Sleep Mode" REG_DWORD 0x1
value_is "$saver_key" "Sleep Mode Delay" REG_DWORD 0xc
value_is "$saver_key" Mute REG_DWORD 0x1
stored=$(reg query "$saver_key")
count=$(grep -c 'REG_' <<<"$stored")
[ "$count" = 8 ] && ok "exactly the eight values under the saver's key" || fail "eight values under the saver's key: $stored"
video_values=$(reg query 'HKLM\SOFTWARE\Halvard' | grep -c 'REG_')
[ "$video_values" = 0 ] && ok "nothing else below HKLM\\SOFTWARE\\Halvard" || fail "only the saver's values: $(reg query 'HKLM\SOFTWARE\Halvard')"

# --- Cancel: nothing changes
section "Kaleido.scr (no argument): changes, then Cancel"
after_ok=$(reg query 'HKLM\SOFTWARE\Halvard' /s)
start_scr cancel
if drive wait "$settings" 40 >/dev/null; then
  ok "Kaleido.scr without an argument shows the configure dialog"
  drive do "$settings" "choose 1000 5; bar 1002 0; click 1012; click 1011; click 2" >/dev/null || fail "changes and Cancel"
else
  fail "Kaleido.scr without an argument shows the configure dialog"
fi
code=$(wait_exit cancel 30)
[ "$code" = 0 ] && ok "Cancel ends Kaleido.scr with 0" || fail "Cancel ends Kaleido.scr with 0 (got $code)"
wineserver -w
[ "$(reg query 'HKLM\SOFTWARE\Halvard' /s)" = "$after_ok" ] && ok "Cancel changed nothing in the registry" ||
  fail "Cancel changed nothing in the registry: $(reg query 'HKLM\SOFTWARE\Halvard' /s)"

# --- the video setup dialog: no capture window under Wine
section "the video button: the video setup dialog without a capture window"
export HV_CAPTURE=headless HV_CAPTURE_DRIVERS="Cam A|1.0"
start_scr video /c
if drive wait "$settings" 40 >/dev/null; then
  drive do "$settings" "click 1006" >/dev/null
  if drive wait "$video" 20 >/dev/null; then
    sleep 1.5  # past the first tick of the frame-rate timer
    shot video-setup
    ok "the video button opens the video setup dialog (video-setup.png)"
    read_dialog video "$video"
    has video 1004 "sel=0 items=Cam A"
    has video 1017 "text='0'"
    for id in 1000 1001 1003; do has video "$id" "hidden"; done
    for id in 1 2 1002; do has video "$id" "shown enabled"; done
    preview=$(grep -c -i 'capture' "$work/video.controls")
    [ "$preview" = 0 ] && ok "no preview window in the dialog" || fail "no preview window: $(cat "$work/video.controls")"
    drive do "$video" "click 1" >/dev/null
    warning=$(drive text "$pack" 32)
    if drive wait "$video" 20 --containing "$warning" >/dev/null; then
      sleep 0.5
      shot video-warning
      ok "OK shows warning 32 (video-warning.png)"
      # The box's own OK (id 2 answers a box with one button as well).
      xdotool key --clearmodifiers Return >/dev/null 2>&1
      sleep 1
      [ -z "$(wine "$driver" wait "$video" 1 --containing "$warning" >/dev/null 2>&1 && echo open)" ] &&
        ok "the warning closes" || fail "the warning closes"
      drive wait "$video" 5 >/dev/null && ok "the video setup dialog stays open after the warning" ||
        fail "the video setup dialog stays open after the warning"
    else
      fail "OK shows warning 32"
    fi
    drive do "$video" "click 2" >/dev/null
  else
    fail "the video button opens the video setup dialog"
  fi
  sleep 1
  drive wait "$settings" 5 >/dev/null && ok "back in the configure dialog" || fail "back in the configure dialog"
  drive do "$settings" "click 2" >/dev/null
else
  fail "Kaleido.scr /c shows the configure dialog"
fi
code=$(wait_exit video 30)
[ "$code" = 0 ] && ok "Kaleido.scr ends with 0" || fail "Kaleido.scr ends with 0 (got $code)"
unset HV_CAPTURE HV_CAPTURE_DRIVERS
wineserver -w
[ "$(reg query 'HKLM\SOFTWARE\Halvard' /s)" = "$after_ok" ] && ok "the camera's settings are as they were" ||
  fail "the camera's settings are as they were: $(reg query 'HKLM\SOFTWARE\Halvard' /s)"

# --- /c:<window>: the dialog over a window of another program
section "Kaleido.scr /c:<window of another program>"
lent="$work/lent-window.txt"
rm -f "$lent"
( wine "$driver" lend "Display Settings" "$(winepath -w "$lent" 2>/dev/null | tr -d '\r')" 14 >"$work/lend.out" 2>&1
  echo $? >"$work/lend.exit" ) &
for _ in $(seq 100); do [ -s "$lent" ] && break; sleep 0.1; done
number=$(tr -d '\r\n' <"$lent" 2>/dev/null)
start_scr owned "/c:$number"
if drive wait "$settings" 40 >/dev/null; then
  sleep 1
  shot configure-owned
  drive owner "$settings" "$number" >"$work/owner.out" && ok "the dialog's owner is the lent window, which takes no input: $(cat "$work/owner.out")" ||
    fail "the dialog's owner is the lent window: $(cat "$work/owner.out")"
  # Escape closes it, as Cancel.
  xdotool search --name "^$settings\$" windowfocus --sync >/dev/null 2>&1
  xdotool key --clearmodifiers Escape >/dev/null 2>&1
else
  fail "Kaleido.scr /c:$number shows the configure dialog"
fi
code=$(wait_exit owned 30)
[ "$code" = 0 ] && ok "Escape ends Kaleido.scr with 0" || fail "Escape ends Kaleido.scr with 0 (got $code)"
for _ in $(seq 200); do [ -s "$work/lend.exit" ] && break; sleep 0.1; done
[ "$(cat "$work/lend.exit" 2>/dev/null)" = 0 ] && ok "$(tr -d '\r' <"$work/lend.out")" ||
  fail "the lent window: $(tr -d '\r' <"$work/lend.out")"

echo
[ "$failures" -eq 0 ] && echo "all checks passed" || echo "$failures checks FAILED"
[ "$failures" -eq 0 ]
