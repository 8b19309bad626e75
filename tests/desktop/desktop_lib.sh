# What the desktop tests that follow the X screen savers' convention share
# (desktop_test.sh, hack_test.sh, xscreensaver_test.sh): sourced, after $work is set.
#
#   ok / fail / section      the checks' lines ("ok", "FAIL"), counted in $failures
#   start_xvfb DEPTH         an X display of its own (Xvfb picks a free number),
#                            640x480 at DEPTH bits; DISPLAY set to it
#   shot NAME                the screen as $work/NAME.png (to look at) and .ppm
#   watch_for NAME SECONDS COMMAND...
#                            screenshots until COMMAND SHOT.ppm passes on one
#                            (its lines in $work/NAME.checks)
#   checks_of NAME           those lines, indented
#   start NAME ARGS...       $bin/kaleido in the background ($started), its
#                            output in $work/NAME.out and .err, its exit code
#                            into $work/NAME.exit
#   wait_exit NAME SECONDS   the exit code, or "timeout" (and the run ended)
#   running NAME             true while it runs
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

started=""
start() {  # start NAME ARGS...: kaleido in the background ($started), its exit code into $work/NAME.exit
  local name=$1; shift
  rm -f "$work/$name.exit" "$work/$name.pid"
  # (With the signals' default handling: a script's background commands
  # would otherwise start with SIGINT ignored.)
  ( env --default-signal=TERM,INT,HUP "$bin/kaleido" "$@" >"$work/$name.out" 2>"$work/$name.err" &
    echo $! >"$work/$name.pid"
    wait $!
    echo $? >"$work/$name.exit" ) &
  for _ in $(seq 50); do [ -s "$work/$name.pid" ] && break; sleep 0.1; done
  started=$(cat "$work/$name.pid")
}
wait_exit() {  # wait_exit NAME SECONDS: prints the exit code, or "timeout" (and ends the run)
  local name=$1 seconds=$2 i
  for i in $(seq $((seconds * 10))); do
    [ -s "$work/$name.exit" ] && { cat "$work/$name.exit"; started=""; return; }
    sleep 0.1
  done
  echo timeout
  kill -CONT "$started" 2>/dev/null
  kill "$started" 2>/dev/null
  started=""
}
running() { [ ! -s "$work/$1.exit" ]; }
