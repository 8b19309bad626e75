# What the desktop tests that follow the X screen savers' convention share
# (hack_test.sh, xscreensaver_test.sh): sourced, after $work is set.
#
#   ok / fail / section      the checks' lines ("ok", "FAIL"), counted in $failures
#   start_xvfb DEPTH         an X display of its own (Xvfb picks a free number),
#                            640x480 at DEPTH bits; DISPLAY set to it
#   shot NAME                the screen as $work/NAME.png (to look at) and .ppm
#   watch_for NAME SECONDS COMMAND...
#                            screenshots until COMMAND SHOT.ppm passes on one
#                            (its lines in $work/NAME.checks)
#   checks_of NAME           those lines, indented
#   stop_xvfb                ends the X server (also at the exit)

failures=0
ok() { echo "ok   $*"; }
fail() { echo "FAIL $*"; failures=$((failures + 1)); }
section() { printf '\n== %s (at %d s)\n' "$*" "$SECONDS"; }

xvfb_pid=""
start_xvfb() {
  rm -f "$work/display-number"
  exec 3>"$work/display-number"
  Xvfb -displayfd 3 -screen 0 "640x480x$1" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  local _
  for _ in $(seq 100); do [ -s "$work/display-number" ] && break; sleep 0.1; done
  [ -s "$work/display-number" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; return 1; }
  export DISPLAY=":$(tr -d '[:space:]' <"$work/display-number")"
  echo "display $DISPLAY, 640x480 at $1 bits"
}
stop_xvfb() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
  xvfb_pid=""
}

shot() {
  xwd -root -silent 2>/dev/null | convert xwd:- "$work/$1.png" 2>/dev/null &&
    convert "$work/$1.png" -depth 8 "$work/$1.ppm" 2>/dev/null
}
watch_for() {
  local name=$1 seconds=$2; shift 2
  local until=$((SECONDS + seconds))
  while [ "$SECONDS" -lt "$until" ]; do
    if shot "$name" && "$@" "$work/$name.ppm" >"$work/$name.checks" 2>&1; then
      return 0
    fi
    sleep 0.1
  done
  return 1
}
checks_of() { sed 's/^/     /' "$work/$1.checks"; }
