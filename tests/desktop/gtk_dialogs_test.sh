#!/usr/bin/env bash
# kaleido's settings dialogs on a Linux desktop, as a person uses them:
# `kaleido configure` and `kaleido video-setup` on an X display of the
# test's own show the GTK dialogs; drive_dialogs.py reads and works them
# through the accessibility bus (AT-SPI), xdotool types keys into them;
# the registry file shows what OK stored and that Cancel stored nothing;
# help opens its topic through xdg-open (a stand-in that notes what it
# was asked); the video setup dialog previews the clip (a screenshot
# compared with the clip's pictures) at the clip's frame rate and stores
# the camera and its format; without a camera it warns.
#
#   dbus-run-session -- gtk_dialogs_test.sh --kaleido PATH --clip CLIP.y4m --work DIR
#
# Every check prints "ok" or "FAIL"; the exit status is 1 when one failed.
# The work directory keeps the screenshots (*.png) for a look afterwards.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

kaleido="" clip="" work=""
while [ $# -gt 0 ]; do
  case "$1" in
    --kaleido) kaleido=$2; shift 2 ;;
    --clip) clip=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "gtk_dialogs_test: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$kaleido" ] && [ -n "$clip" ] && [ -n "$work" ] || { echo "gtk_dialogs_test: see the usage above" >&2; exit 2; }
python=/usr/bin/python3
convert=/usr/bin/convert
for tool in Xvfb xdotool import "$convert" "$python"; do
  command -v "$tool" >/dev/null || { echo "gtk_dialogs_test: $tool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
done
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || { echo "gtk_dialogs_test: run it under dbus-run-session" >&2; exit 1; }
rm -rf "$work"
mkdir -p "$work/bin" "$work/system" "$work/plugins"
chmod 755 "$work/plugins"

failures=0
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
check() { if eval "$2"; then ok "$1"; else fail "$1"; fi; }
section() { printf '\n== %s (at %d s)\n' "$*" "$SECONDS"; }

# --- an X display of our own
xvfb="" running=""
cleanup() {
  [ -n "$running" ] && kill -9 "$running" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
}
trap cleanup EXIT
exec 3>"$work/display-number"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display-number" ] && break; sleep 0.1; done
[ -s "$work/display-number" ] || { echo "gtk_dialogs_test: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$work/display-number")"
unset WAYLAND_DISPLAY HV_DIALOGS HV_DIALOG_SCRIPT
echo "display $DISPLAY"

# The system's viewer: notes each document it is asked to open.
cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$work/opened"
EOF
chmod 755 "$work/bin/xdg-open"
export PATH="$work/bin:$PATH"
export HV_REGISTRY_FILE="$work/registry.reg" HV_SYSTEM_DIR="$work/system" HV_PLUGIN_DIR="$work/plugins"
export HV_CAPTURE=headless

# The driver reaches the dialogs through the accessibility bus; on a busy
# machine its registration there can time out, and it then ends by a signal
# as it starts, before it did anything: it is started again.
drive() {
  local status=0
  for _ in 1 2 3; do
    "$python" "$here/drive_dialogs.py" "$@"
    status=$?
    [ "$status" -gt 128 ] || return "$status"
    echo "(the dialog driver ended by signal $((status - 128)) as it started; again)" >&2
    sleep 1
  done
  return "$status"
}
# json FILE EXPRESSION: the expression over the read controls `c` is true.
json() { "$python" -c "import json,sys; c=json.load(open(sys.argv[1])); sys.exit(0 if ($2) else 1)" "$1"; }
start() {  # start NAME ARGS...: kaleido in the background, its output in $work/NAME.out
  local name=$1; shift
  rm -f "$work/$name.exit"
  ( "$kaleido" "$@" >"$work/$name.out" 2>&1; echo $? >"$work/$name.exit" ) &
  running=$!
}
finish() {  # finish NAME: waits up to 20 s for kaleido to end; true when it ended with 0
  for _ in $(seq 200); do [ -f "$work/$1.exit" ] && break; sleep 0.1; done
  running=""
  [ -f "$work/$1.exit" ] && [ "$(cat "$work/$1.exit")" = 0 ]
}
shot() { import -window root "$work/$1.png" 2>/dev/null; }
value() { grep -F "\"$1\"=" "$work/registry.reg" 2>/dev/null | head -1 | cut -d= -f2-; }
keys() {  # keys TITLE KEY...: typed into the window of that title
  local wid
  wid=$(xdotool search --sync --limit 1 --name "^$1\$" 2>/dev/null | head -1)
  [ -n "$wid" ] || return 1
  shift
  xdotool windowfocus --sync "$wid" && sleep 0.2
  for key in "$@"; do xdotool key --clearmodifiers "$key"; sleep 0.25; done
}

section "configure: read, changed, OK"
start configure configure
if drive wait "Ricochet Settings"; then
  ok "kaleido configure shows the GTK dialog"
  sleep 0.5
  shot configure
  drive read "Ricochet Settings" >"$work/configure-1.json"
  check "the object list: the nine objects, Globe chosen" \
    "json $work/configure-1.json 'len(c[\"1000\"][\"items\"]) == 9 and c[\"1000\"][\"name\"] == \"Globe\" and c[\"1000\"][\"labelled_by\"] == [\"Object:\"]'"
  check "the trackbars at 60, 50, 50, each named by its label" \
    "json $work/configure-1.json '[c[i][\"value\"] for i in (\"1001\",\"1002\",\"1013\")] == [60, 50, 50] and [c[i][\"labelled_by\"] for i in (\"1001\",\"1002\",\"1013\")] == [[\"Sensitivity:\"], [\"Weight:\"], [\"Maximum speed:\"]]'"
  check "the ranges 25-75, 0-100, 0-100" \
    "json $work/configure-1.json '[c[i][\"range\"] for i in (\"1001\",\"1002\",\"1013\")] == [[25, 75], [0, 100], [0, 100]]'"
  check "mute and sleep unchecked, the delay disabled with sleep off" \
    "json $work/configure-1.json 'not c[\"1012\"][\"checked\"] and not c[\"1011\"][\"checked\"] and not c[\"1008\"][\"enabled\"]'"
  check "the spin entries: 120 s, 5 min" "json $work/configure-1.json 'c[\"1010\"][\"text\"] == \"120\" and c[\"1008\"][\"text\"] == \"5\"'"
  drive do "Ricochet Settings" "select 1000 2" "value 1002 80" "click 1012" "click 1011" "value 1010 300"
  drive read "Ricochet Settings" >"$work/configure-2.json"
  check "ticking sleep mode enables the delay" "json $work/configure-2.json 'c[\"1011\"][\"checked\"] and c[\"1008\"][\"enabled\"]'"
  # Alt+S: the mnemonic of "Sensitivity:" leads to its trackbar; Right moves it by 5; Enter is OK.
  keys "Ricochet Settings" alt+s Right Return || fail "no window to type into"
  if finish configure; then ok "OK ends kaleido configure"; else fail "kaleido configure did not end after OK"; fi
  check "it says the settings were saved" "grep -q 'the settings were saved' $work/configure.out"
  check "the registry holds the new values" \
    "[ \"\$(value Object)\" = '\"Beach Ball\"' ] && [ \"\$(value Sensitivity)\" = dword:00000041 ] && [ \"\$(value Weight)\" = dword:00000050 ] && [ \"\$(value 'Maximum Speed')\" = dword:00000032 ] && [ \"\$(value Mute)\" = dword:00000001 ] && [ \"\$(value 'Sleep Mode')\" = dword:00000001 ] && [ \"\$(value 'Sleep Mode Delay')\" = dword:00000005 ] && [ \"\$(value 'Balance/Gain Frequency')\" = dword:0000012c ]"
else
  fail "kaleido configure shows the GTK dialog"; cat "$work/configure.out"
fi

section "configure: changed, help, the video setup dialog over it, Cancel"
cp "$work/registry.reg" "$work/registry.before"
start cancel configure
if drive wait "Ricochet Settings"; then
  drive do "Ricochet Settings" "value 1001 30" "click 1012" "click 1015"
  keys "Ricochet Settings" alt+w F1 || fail "no window to type into"
  drive do "Ricochet Settings" "click 1006"
  if drive wait "Video Setup" 10; then
    ok "the video button opens the video setup dialog"
    shot configure-and-video-setup
    drive do "Video Setup" "click 2"
  else
    fail "the video button opens the video setup dialog"
  fi
  sleep 0.5
  keys "Ricochet Settings" Escape || fail "no window to type into"
  if finish cancel; then ok "Escape ends kaleido configure"; else fail "kaleido configure did not end after Escape"; fi
  check "it says the settings were left" "grep -q 'left as they were' $work/cancel.out"
  check "the registry is as it was" "cmp -s $work/registry.before $work/registry.reg"
  check "the motion group's help button opened its topic" "grep -q 'Kaleido.html#about-motion\$' $work/opened"
  check "F1 on the weight trackbar opened its topic" "grep -q 'Kaleido.html#weight\$' $work/opened"
else
  fail "kaleido configure shows the GTK dialog again"; cat "$work/cancel.out"
fi

section "video setup on the clip: preview, frame rate, OK"
export HV_CLIP_FILE="$clip" HV_CAPTURE_DRIVERS="Clip camera|1.0"
start video video-setup
if drive wait "Video Setup"; then
  ok "kaleido video-setup shows the GTK dialog"
  sleep 2.5
  drive read "Video Setup" >"$work/video-1.json"
  shot video-setup
  check "the camera list holds the camera, chosen" "json $work/video-1.json 'c[\"1004\"][\"name\"] == \"Clip camera\"'"
  check "no driver dialog buttons for a plug-in's device" \
    "json $work/video-1.json 'not any(c[i][\"showing\"] for i in (\"1000\",\"1001\",\"1003\"))'"
  rate=$(F="$work/video-1.json" "$python" -c "import json,os; print(json.load(open(os.environ['F']))['1017']['text'])")
  clip_rate=$(head -c 200 "$clip" | head -1 | sed -n 's/.* F\([0-9]*\):\([0-9]*\).*/\1 \2/p' | awk '{ print int($1 / $2) }')
  echo "     frame rate shown: $rate (the clip's: $clip_rate)"
  check "a frame rate near the clip's after two seconds" \
    "[ -n \"$rate\" ] && [ \"$rate\" -ge \$(( clip_rate * 2 / 3 )) ] && [ \"$rate\" -le \$(( clip_rate * 3 / 2 )) ]"
  read -r px py pw ph < <(F="$work/video-1.json" "$python" -c "import json,os; print(*json.load(open(os.environ['F']))['preview']['extents'])")
  echo "     preview at $px,$py, $pw x $ph"
  "$convert" "$work/video-setup.png" -crop "${pw}x${ph}+${px}+${py}" +repage -depth 8 "rgb:$work/preview.rgb"
  if "$python" "$here/compare_preview.py" "$work/preview.rgb" "$pw" "$ph" "$clip"; then
    ok "the preview shows the clip's pictures"
  else
    fail "the preview shows the clip's pictures"
  fi
  drive do "Video Setup" "click 1"
  if finish video; then ok "OK ends kaleido video-setup"; else fail "kaleido video-setup did not end after OK"; fi
  check "the registry holds the camera and its format" \
    "[ \"\$(value 'Capture Device Index')\" = dword:00000000 ] && [ \"\$(value 'Capture Driver Name')\" = '\"Clip camera\"' ] && [ \"\$(value PixelFormat)\" = dword:00000009 ] && [ \"\$(value ResolutionX)\" = dword:00000140 ] && [ \"\$(value ResolutionY)\" = dword:000000f0 ]"
else
  fail "kaleido video-setup shows the GTK dialog"; cat "$work/video.out"
fi

section "video setup without a camera: no preview, OK warns"
unset HV_CLIP_FILE
export HV_CAPTURE_DRIVERS=""
cp "$work/registry.reg" "$work/registry.before"
start lonely video-setup
if drive wait "Video Setup"; then
  sleep 1.2
  drive read "Video Setup" >"$work/video-2.json"
  check "no preview, the frame rate 0, no driver buttons" \
    "json $work/video-2.json '\"preview\" not in c and c[\"1017\"][\"text\"] == \"0\" and not any(c[i][\"showing\"] for i in (\"1000\",\"1001\",\"1003\"))'"
  drive do "Video Setup" "click 1" &
  pressing=$!
  sleep 1
  shot video-setup-warning
  drive alert >"$work/warning.json"
  wait "$pressing"
  check "OK warns that no camera could be opened" "grep -q 'No camera could be opened' $work/warning.json"
  drive do "Video Setup" "click 2"
  if finish lonely; then ok "Cancel ends it"; else fail "kaleido video-setup did not end after Cancel"; fi
  check "the registry is as it was" "cmp -s $work/registry.before $work/registry.reg"
else
  fail "kaleido video-setup shows the GTK dialog without a camera"; cat "$work/lonely.out"
fi

echo
section "configure: SIGTERM while the dialog is open"
before=$(cat "$work/registry.reg" 2>/dev/null)
start terminated configure
if drive wait "Ricochet Settings"; then
  # kaleido runs in the subshell that start() left behind it.
  kill -TERM $(pgrep -P "$running")
  for _ in $(seq 50); do [ -f "$work/terminated.exit" ] && break; sleep 0.1; done
  check "SIGTERM ends kaleido configure at once (within 5 s)" "[ -f $work/terminated.exit ]"
  check "and stores nothing" '[ "$(cat "$work/registry.reg" 2>/dev/null)" = "$before" ]'
  running=""
else
  fail "kaleido configure shows no dialog to end"
fi

if [ "$failures" -eq 0 ]; then echo "gtk_dialogs_test: all checks passed (screenshots in $work)"; exit 0; fi
echo "gtk_dialogs_test: $failures checks failed (screenshots in $work)"
exit 1
