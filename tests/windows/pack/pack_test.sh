#!/usr/bin/env bash
# The Windows pack as a person installs and uses it, under Wine: a fresh
# 32-bit prefix, the pack installed by scripts/install-wine.sh, Kaleido.scr
# started with the screen-saver command line on a 640x480 16-bit X display of
# its own; what it showed is read from screenshots (ImageMagick's import),
# keys are typed with xdotool, the registry is read with `wine reg`, and
# pack_checks.exe compares pictures, reads a lent window and the error log.
#
#   pack_test.sh --bin DIR --checks pack_checks.exe --clip-maker make_demo_clip.exe --work DIR
#                [--objdump i686-w64-mingw32-objdump]
#
# Every check prints "ok" or "FAIL"; the exit status is 1 when one failed.
# The work directory keeps the screenshots (*.png) for a look afterwards.
set -uo pipefail
src=$(cd "$(dirname "$0")/../../.." && pwd)

bin="" checks="" clip_maker="" work="" objdump=i686-w64-mingw32-objdump
while [ $# -gt 0 ]; do
  case "$1" in
    --objdump) objdump=$2; shift 2 ;;
    --bin) bin=$2; shift 2 ;;
    --checks) checks=$2; shift 2 ;;
    --clip-maker) clip_maker=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "pack_test: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$bin" ] && [ -n "$checks" ] && [ -n "$clip_maker" ] && [ -n "$work" ] || { echo "pack_test: see the usage above" >&2; exit 2; }
for tool in Xvfb xdotool import convert wine wineserver; do
  command -v "$tool" >/dev/null || { echo "pack_test: $tool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
done
rm -rf "$work"
mkdir -p "$work"

failures=0
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
section() { printf '\n== %s (at %d s)\n' "$*" "$SECONDS"; }

# --- an X display of our own (Xvfb chooses a free number) and a fresh prefix
xvfb=""
cleanup() {
  [ -n "${WINEPREFIX:-}" ] && wineserver -k >/dev/null 2>&1
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  [ -n "${WINEPREFIX:-}" ] && case "$WINEPREFIX" in */hv-wine.*) rm -rf "$WINEPREFIX" ;; esac
}
trap cleanup EXIT
exec 3>"$work/display-number"
Xvfb -displayfd 3 -screen 0 640x480x16 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/display-number" ] && break; sleep 0.1; done
[ -s "$work/display-number" ] || { echo "pack_test: Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$work/display-number")"
WINEPREFIX=$("$src/scripts/wine-prefix.sh") || { echo "pack_test: no Wine prefix"; exit 1; }
export WINEPREFIX WINEARCH=win32 WINEDEBUG=-all
echo "display $DISPLAY, prefix $WINEPREFIX"

winpath() { winepath -w "$1" 2>/dev/null | tr -d '\r'; }
reg() { wine reg "$@" 2>/dev/null | tr -d '\r'; }
checks() { wine "$checks" "$@" 2>&1 | tr -d '\r'; return "${PIPESTATUS[0]}"; }

# --- the install
section "install"
"$src/scripts/install-wine.sh" "$WINEPREFIX" --from "$bin" || { echo "pack_test: the install failed"; exit 1; }
pack='C:\Program Files\Halvard\Kaleido'
pack_dir="$WINEPREFIX/drive_c/Program Files/Halvard/Kaleido"
system_dir="$WINEPREFIX/drive_c/windows/system32"
scr="$pack\\Kaleido.scr"
for f in Kaleido.scr HVKRC.dll KaleidoLocalization.dll HVNullVideo.DLL; do
  [ -f "$pack_dir/$f" ] && ok "$f beside the host" || fail "$f beside the host"
done
[ -f "$system_dir/HV_ClipVideo.DLL" ] && ok "HV_ClipVideo.DLL in the system directory" || fail "HV_ClipVideo.DLL in the system directory"
install_dir=$(reg query 'HKLM\SOFTWARE\Halvard\Halvard Kaleido' /v InstallDir | sed -n 's/^ *InstallDir *REG_SZ *//p')
[ "$install_dir" = "$pack" ] && ok "InstallDir names $pack" || fail "InstallDir names $pack, not '$install_dir'"

# What the module may find in the registry: nothing but the install's value.
registry_baseline=$(reg query 'HKLM\SOFTWARE\Halvard' /s)
registry_unchanged() {  # registry_unchanged WHEN
  if [ "$(reg query 'HKLM\SOFTWARE\Halvard' /s)" = "$registry_baseline" ]; then
    ok "the registry below HKLM\\SOFTWARE\\Halvard is as before $1: loading the settings wrote nothing"
  else
    fail "the registry below HKLM\\SOFTWARE\\Halvard changed $1:"
    reg query 'HKLM\SOFTWARE\Halvard' /s
  fi
}
log="$system_dir/HVERRORS.TXT"

# --- helpers to run the host and watch its windows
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
wait_window() {  # wait_window NAME-REGEX SECONDS: true once a window of that name is shown
  local i
  for i in $(seq $(($2 * 5))); do
    xdotool search --onlyvisible --name "$1" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}
shot() {  # shot NAME: the screen as NAME.png (to look at) and NAME.ppm (for pack_checks)
  import -window root -display "$DISPLAY" -depth 8 "$work/$1.png" 2>/dev/null &&
    convert "$work/$1.png" -depth 8 "$work/$1.ppm"
}
key() { xdotool key --clearmodifiers "$1"; }

# --- the settings
section "the settings: Kaleido.scr /c and with no argument (tests/windows/dialogs drives them)"
for args in "/c" "" "/C:4242"; do
  name="configure${args//[^a-zA-Z0-9]/_}"
  # shellcheck disable=SC2086  # no argument at all when $args is empty
  start_scr "$name" $args
  if wait_window '^Ricochet Settings$' 30; then
    shot "$name"
    ok "Kaleido.scr ${args:-(no argument)} shows the settings dialog"
    xdotool search --onlyvisible --name '^Ricochet Settings$' windowfocus --sync >/dev/null 2>&1
    key Escape
  else
    fail "Kaleido.scr ${args:-(no argument)} shows the settings dialog"
  fi
  code=$(wait_exit "$name" 20)
  [ "$code" = 0 ] && ok "it ends with 0 once Escape closed the dialog" || fail "it ends with 0 once Escape closed the dialog (got $code)"
done

section "a window number that names no window"
for args in "/p 999999" "/p" "/p:x12"; do
  # shellcheck disable=SC2086
  start_scr preview_nowhere $args
  code=$(wait_exit preview_nowhere 30)
  [ "$code" = 2 ] && ok "Kaleido.scr $args ends at once with 2" || fail "Kaleido.scr $args ends at once with 2 (got $code)"
done

section "a missing module"
lonely="$WINEPREFIX/drive_c/lonely"
mkdir -p "$lonely"
cp "$pack_dir/Kaleido.scr" "$lonely/"
boxes="$work/lonely-boxes.txt"
( HV_DIALOGS=headless HV_MESSAGE_LOG=$(winpath "$boxes") wine 'C:\lonely\Kaleido.scr' /s >/dev/null 2>&1; echo $? >"$work/lonely.exit" ) &
started=$!
code=$(wait_exit lonely 30)
[ "$code" = 3 ] && ok "Kaleido.scr without HVKRC.dll beside it ends with 3" || fail "Kaleido.scr without HVKRC.dll ends with 3 (got $code)"
# (the box's record writes each backslash twice)
grep -qF 'C:\\lonely\\HVKRC.dll is missing' "$boxes" 2>/dev/null && ok "and its box names the module it looked for" ||
  fail "a box names the missing module: $(cat "$boxes" 2>/dev/null)"

# --- a start that fails: the camera resolution kept in the registry is not one the saver takes
section "a failed start: error 36"
key_root='HKLM\SOFTWARE\Halvard'
reg add "$key_root" /v "Capture Device Index" /t REG_DWORD /d 0 /f >/dev/null
reg add "$key_root" /v "Capture Driver Name" /t REG_SZ /d "Cam A" /f >/dev/null
reg add "$key_root" /v PixelFormat /t REG_DWORD /d 3 /f >/dev/null
reg add "$key_root" /v ResolutionX /t REG_DWORD /d 640 /f >/dev/null
reg add "$key_root" /v ResolutionY /t REG_DWORD /d 480 /f >/dev/null
registry_baseline=$(reg query 'HKLM\SOFTWARE\Halvard' /s)
rm -f "$log"
since=$(date +%s)
# A capture driver list that knows "Cam A" at index 0 keeps the stored choice.
export HV_CAPTURE=headless HV_CAPTURE_DRIVERS="Cam A|1.0"
start_scr failed /s
if wait_window '^Error$' 40; then
  shot failed
  ok "the error report's message box shows"
  key Return
else
  fail "the error report's message box shows"
fi
code=$(wait_exit failed 30)
[ "$code" = 1 ] && ok "Kaleido.scr /s ends with 1" || fail "Kaleido.scr /s ends with 1 (got $code)"
if checks errorlog 'C:\windows\system32\HVERRORS.TXT' --pack "$pack" --code 36 --since "$since"; then
  ok "HVERRORS.TXT holds the entry of error 36"
else
  fail "HVERRORS.TXT holds the entry of error 36"
fi
registry_unchanged "after the failed start"
unset HV_CAPTURE HV_CAPTURE_DRIVERS
for v in "Capture Device Index" "Capture Driver Name" PixelFormat ResolutionX ResolutionY; do
  reg delete "$key_root" /v "$v" /f >/dev/null
done
rm -f "$log"
registry_baseline=$(reg query 'HKLM\SOFTWARE\Halvard' /s)

# The rest runs on the module's real screen (DirectDraw and user32).
# DirectDraw is loaded as the display opens: the running saver's process
# has it, and (Wine's settings of this prefix and the environment saying
# nothing of it) no command stream thread of Wine's Direct3D.
saver_processes() {  # the processes of this prefix running Kaleido.scr
  local p
  for p in /proc/[0-9]*; do
    grep -qa 'Kaleido.scr' "$p/cmdline" 2>/dev/null || continue
    { tr '\0' '\n' <"$p/environ" | grep -qx "WINEPREFIX=$WINEPREFIX"; } 2>/dev/null && echo "${p#/proc/}"
  done
}
check_saver_process() {
  local p maps="" threads=""
  for p in $(saver_processes); do
    maps+=$(cat "/proc/$p/maps" 2>/dev/null)
    threads+=$(cat /proc/"$p"/task/*/comm 2>/dev/null)
  done
  if grep -qi '/ddraw\.dll$' <<<"$maps"; then
    ok "the saver draws through DirectDraw (ddraw.dll is loaded)"
  else
    fail "the saver draws through DirectDraw (no ddraw.dll in its process)"
  fi
  case "${WINE_D3D_CONFIG:-}" in
    *csmt*) ;;
    *) if grep -qx 'wined3d_cs' <<<"$threads"; then
         fail "Direct3D draws on the saver's thread (a command stream thread runs)"
       else
         ok "Direct3D draws on the saver's thread (no command stream thread)"
       fi ;;
  esac
}

# --- a run without a camera
run_saver() {  # run_saver NAME CHECK-ARGS...: runs /s, checks the screen until it shows what CHECK-ARGS say, ends it with a key
  local name=$1; shift
  start_scr "$name" /s
  local shown=false attempt
  sleep 4
  for attempt in 1 2 3 4 5 6; do
    shot "$name"
    if checks screen "$(winpath "$work/$name.ppm")" --pack "$pack" "$@" >"$work/$name.checks"; then
      shown=true
      break
    fi
    sleep 2
  done
  cat "$work/$name.checks"
  $shown && ok "the screen shows the saver as it should ($name.png)" || fail "the screen shows the saver as it should ($name.png)"
  check_saver_process
  # With a sound log to watch: until the hand has pushed the object (an impact sound).
  if [ -n "${HV_SOUND_LOG:-}" ]; then
    for attempt in $(seq 60); do
      grep -q -E '^[0-9]+ (101|10[3-9]|11[01])' "$sounds" 2>/dev/null && break
      sleep 0.5
    done
  fi
  key space
  local code
  code=$(wait_exit "$name" 40)
  [ "$code" = 0 ] && ok "a key ends the run; Kaleido.scr ends with 0" || fail "a key ends the run; Kaleido.scr ends with 0 (got $code)"
  sleep 1
  shot "$name-after"
  if checks desktop "$(winpath "$work/$name-after.ppm")" --pack "$pack" --mode 640x480x16 >"$work/$name-after.checks"; then
    ok "the desktop is back, in its mode ($name-after.png)"
  else
    fail "the desktop is back, in its mode ($name-after.png)"
  fi
  cat "$work/$name-after.checks"
  [ -e "$log" ] && fail "no error log after the run: $(cat "$log")" || ok "no error log after the run"
}

section "a run without a camera: the null device"
run_saver nocamera
registry_unchanged "after a run"

# --- the settings of the registry, and the demo clip as the camera
section "a run on the demo clip, with settings from the registry"
clip="$work/demo.y4m"
wine "$clip_maker" "$(winpath "$clip")" --seconds 8 >/dev/null 2>&1 && [ -s "$clip" ] && ok "the demo clip is made" ||
  fail "the demo clip is made"
sounds="$work/sounds.txt"
ball=$(checks text --pack "$pack" 47)
# Stored by its name, in whatever case: the beach ball (sheet 144).
ball_stored=$(printf '%s' "$ball" | tr '[:lower:][:upper:]' '[:upper:][:lower:]')
reg add 'HKLM\SOFTWARE\Halvard\Clip Video' /v File /t REG_SZ /d "$(winpath "$clip")" /f >/dev/null
# The settings as the settings dialogs write them, with the camera's choice
# of a 176 x 144 camera (which the saver shows at 352 x 288), each value
# where it belongs, with its type, as the registry itself tells.
checks settings --pack "$pack" "$ball_stored" "cam a" 0 3 176x144 >"$work/settings.checks" 2>&1 &&
  ok "the saver's and the camera's settings are written" || { fail "the settings are written"; cat "$work/settings.checks"; }
saver_key='HKLM\SOFTWARE\Halvard\Halvard Kaleido\Ricochet'
value_is() {  # value_is KEY NAME TYPE DATA: reg query shows "    NAME    TYPE    DATA"
  local line got want
  line=$(reg query "$1" /v "$2" | grep -F "    $2    " | head -1)
  got=$(printf '%s' "${line#*"    $2    "}" | tr -s ' ' | sed 's/ *$//')
  want=$(printf '%s %s' "$3" "$4" | sed 's/ *$//')
  if [ -n "$line" ] && [ "$got" = "$want" ]; then ok "$1 \"$2\": $want"; else fail "$1 \"$2\": $want, not '$got'"; fi
}
value_is "$saver_key" Object REG_SZ "$ball_stored"
value_is "$saver_key" Sensitivity REG_DWORD 0x3c
value_is "$saver_key" Weight REG_DWORD 0x32
value_is "$saver_key" "Maximum Speed" REG_DWORD 0x32
value_is "$saver_key" "Balance/Gain Frequency" REG_DWORD 0x78
value_is "$saver_key" "Sleep Mode" REG_DWORD 0x0
value_is "$saver_key" "Sleep Mode Delay" REG_DWORD 0x5
value_is "$saver_key" Mute REG_DWORD 0x0
value_is "$key_root" "Capture Device Index" REG_DWORD 0x0
value_is "$key_root" "Capture Driver Name" REG_SZ "cam a"
value_is "$key_root" "WDM Driver Name" REG_SZ ""
value_is "$key_root" PixelFormat REG_DWORD 0x3
value_is "$key_root" ResolutionX REG_DWORD 0xb0
value_is "$key_root" ResolutionY REG_DWORD 0x90
registry_baseline=$(reg query 'HKLM\SOFTWARE\Halvard' /s)
export HV_CAPTURE=headless HV_CAPTURE_DRIVERS="Cam A|1.0" HV_SOUND_LOG
HV_SOUND_LOG=$(winpath "$sounds")
run_saver clip --video 352x288 --object 144 --camera clip
unset HV_CAPTURE HV_CAPTURE_DRIVERS HV_SOUND_LOG
impacts=$(grep -c -E '^[0-9]+ (101|10[3-9]|11[01])' "$sounds" 2>/dev/null)
[ "${impacts:-0}" -ge 1 ] && ok "the hand pushed the object: $impacts impact sounds" ||
  fail "the hand pushed the object: no impact sound in $sounds"
registry_unchanged "after a run on the clip"

# --- the preview in a window of another program
preview() {  # preview NAME [--desktop]: pack_checks lends a window, Kaleido.scr /p draws into it
  local name=$1; shift
  local window_file="$work/$name-window.txt"
  rm -f "$window_file" "$work/$name-host.exit"
  ( wine "$checks" preview --pack "$pack" --window-file "$(winpath "$window_file")" --seconds 30 "$@" \
      >"$work/$name.checks" 2>&1; echo $? >"$work/$name-host.exit" ) &
  local lender=$! i
  for i in $(seq 300); do [ -s "$window_file" ] && break; sleep 0.1; done
  if [ ! -s "$window_file" ]; then
    fail "pack_checks lends a window"
    kill "$lender" 2>/dev/null
    return
  fi
  start_scr "$name" /p "$(tr -d '\r\n' <"$window_file")"
  for i in $(seq 600); do [ -s "$work/$name-host.exit" ] && break; sleep 0.1; done
  tr -d '\r' <"$work/$name.checks"
  [ "$(cat "$work/$name-host.exit" 2>/dev/null)" = 0 ] && ok "$name: as it should" || fail "$name: as it should"
  local code
  code=$(wait_exit "$name" 20)
  [ "$code" = 0 ] && ok "Kaleido.scr /p ends with 0 when its window goes" ||
    fail "Kaleido.scr /p ends with 0 when its window goes (got $code)"
}
section "the preview: Kaleido.scr /p <a window of another program>"
preview preview-window
# Under Wine, what one program draws into a window of another never reaches
# the screen; a window of the desktop is a window of its own, so the frames
# are read back from a preview drawn there.
section "the preview's frames: Kaleido.scr /p <the desktop>"
preview preview-desktop --desktop

echo
[ "$failures" -eq 0 ] && echo "all checks passed" || echo "$failures checks FAILED"
[ "$failures" -eq 0 ]
