#!/usr/bin/env bash
# Ricochet installed and started by the real X screen-saver daemon: the
# build installed into a DESTDIR (cmake --install), the installed tree
# looked at (its layout and modes, the launcher, the settings description
# and every option it hands the hack, MATE's entry, the manual page), then
# xscreensaver on an X display of its own (Xvfb, 640x480x24) as the user
# nobody (as root it launches no hack) with the installed hack as its one
# program: -activate starts it on the daemon's window (a screenshot,
# compared with the module's bitmaps by desktop_checks), -deactivate ends
# it with SIGTERM, -exit ends the daemon, and no process is left.
#
#   xscreensaver_test.sh --build DIR --checks desktop_checks --clip CLIP.y4m --work DIR
#
# Needs root (to become nobody) and xscreensaver; without them it says so
# and exits with 77 (skipped). The work directory keeps the screenshots.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

build="" checks="" clip="" work=""
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --checks) checks=$2; shift 2 ;;
    --clip) clip=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "xscreensaver_test: unknown argument $1" >&2; exit 2 ;;
  esac
done
[ -n "$build" ] && [ -n "$checks" ] && [ -n "$clip" ] && [ -n "$work" ] || { echo "xscreensaver_test: see the usage above" >&2; exit 2; }
[ "$(id -u)" = 0 ] || { echo "xscreensaver_test: needs root, to run the daemon as nobody: skipped"; exit 77; }
for tool in xscreensaver xscreensaver-command setpriv Xvfb xwd convert python3 groff; do
  command -v "$tool" >/dev/null || { echo "xscreensaver_test: $tool is missing (scripts/deps.sh installs it): skipped"; exit 77; }
done
rm -rf "$work"
mkdir -p "$work"
chmod 755 "$work"
# shellcheck source=desktop_lib.sh
. "$here/desktop_lib.sh"

daemon=""
cleanup() {
  [ -n "$daemon" ] && kill "$daemon" 2>/dev/null
  stop_xvfb
}
trap cleanup EXIT

# --- the install
section "cmake --install into a DESTDIR"
root=$work/root prefix=/usr/local
( umask 022 && DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 ) &&
  ok "installed into $root$prefix" || { fail "cmake --install: $(tail -5 "$work/install.log")"; exit 1; }
tree=$root$prefix
hack=$tree/libexec/xscreensaver/ricochet
for file in lib/ricochet/kaleido lib/ricochet/libHVKRC.so lib/ricochet/libKaleidoLocalization.so lib/ricochet/Kaleido.html \
            lib/ricochet/plugins/HVNullVideo.so lib/ricochet/plugins/HV_ClipVideo.so libexec/xscreensaver/ricochet \
            share/xscreensaver/config/ricochet.xml share/applications/screensavers/ricochet.desktop \
            share/man/man6/ricochet.6x.gz; do
  [ -f "$tree/$file" ] && ok "$file ($(stat -c %a "$tree/$file"))" || fail "$file is installed"
done
[ -x "$hack" ] && [ -x "$tree/lib/ricochet/kaleido" ] && ok "the hack and kaleido can be run" || fail "the hack and kaleido can be run"
loose=$(find "$tree/lib/ricochet" \( -perm -g+w -o -perm -o+w \) -print)
[ -z "$loose" ] && ok "nothing in lib/ricochet is writable by group or others (the plug-in search refuses such)" ||
  fail "writable by group or others: $loose"
[ "$(stat -c %a "$tree/lib/ricochet")" = 755 ] && [ "$(stat -c %a "$tree/lib/ricochet/plugins")" = 755 ] &&
  ok "lib/ricochet and its plugins/ are 0755" || fail "lib/ricochet and its plugins/ are 0755"
# Made 0755 whatever the umask of the install.
( umask 077 && DESTDIR=$work/tight cmake --install "$build" --prefix "$prefix" >"$work/install-tight.log" 2>&1 )
[ "$(stat -c %a "$work/tight$prefix/lib/ricochet")" = 755 ] && [ "$(stat -c %a "$work/tight$prefix/lib/ricochet/plugins")" = 755 ] &&
  ok "with a umask of 077 too" || fail "lib/ricochet and its plugins/ are 0755 with a umask of 077"

# (MATE runs hacks from the system's hack directories only, by their name.)
entry=$tree/share/applications/screensavers/ricochet.desktop
grep -qx "Exec=ricochet --root" "$entry" && grep -qx "TryExec=ricochet" "$entry" && grep -qx "Categories=Screensaver;" "$entry" &&
  ok "MATE's entry starts the hack by its name, ricochet --root" || fail "MATE's entry names the hack: $(cat "$entry")"

# The settings description: every option it can hand the hack is one the
# hack takes (a run of two passes off screen with it).
export HV_SYSTEM_DIR="$work/state" HV_REGISTRY_FILE="$work/registry.reg" HV_DIALOGS=headless HV_CAPTURE=headless
# (desktop_checks plays the clip too, to compare.)
export HV_CLIP_FILE="$clip"
python3 "$here/xscreensaver_options.py" "$tree/share/xscreensaver/config/ricochet.xml" >"$work/options.txt" 2>&1 ||
  fail "ricochet.xml reads: $(cat "$work/options.txt")"
taken=0 refused=0
while IFS= read -r options; do
  # shellcheck disable=SC2086  # each line is the words of one command line
  if HV_DISPLAY=headless "$hack" $options --frames 2 --no-logo >"$work/option.out" 2>&1; then
    taken=$((taken + 1))
  else
    refused=$((refused + 1))
    fail "the hack takes $options: $(tail -2 "$work/option.out")"
  fi
done <"$work/options.txt"
[ "$taken" -gt 20 ] && [ "$refused" = 0 ] && ok "the hack takes all $taken command lines ricochet.xml can make (its first, lowest, highest and default values)" ||
  fail "the hack takes the command lines ricochet.xml makes ($taken taken, $refused refused)"

# The manual page: it renders without a warning and names every option of the description.
zcat "$tree/share/man/man6/ricochet.6x.gz" >"$work/ricochet.6x"
if groff -man -Tutf8 -ww -z "$work/ricochet.6x" >"$work/groff.log" 2>&1 && [ ! -s "$work/groff.log" ]; then
  ok "the manual page renders without a warning"
else fail "the manual page renders without a warning: $(head -3 "$work/groff.log")"; fi
man -l "$work/ricochet.6x" 2>/dev/null | col -b >"$work/ricochet.txt"
missing=""
for option in $(grep -o -- '--[a-z-]*' "$work/options.txt" | sort -u); do
  grep -q -- "$option" "$work/ricochet.txt" || missing+=" $option"
done
[ -s "$work/ricochet.txt" ] && [ -z "$missing" ] && ok "the manual page names every option of ricochet.xml" ||
  fail "the manual page names every option of ricochet.xml (missing:$missing)"

# --- the daemon as nobody, on a display of its own
section "xscreensaver as nobody, with the installed hack as its program"
start_xvfb 24 || exit 1
home=$work/home
mkdir -p "$home" "$work/state" "$work/logs"
cat >"$home/.xscreensaver" <<EOF
mode:		one
selected:	0
fade:		False
unfade:		False
lock:		False
splash:		False
timeout:	0:30:00
programs:	"Ricochet" $hack --root \\n
EOF
chown -R nobody:nogroup "$home" "$work/state" "$work/logs"
# The hack's files go to the work directory; the daemon hands its
# environment to the hack.
setpriv --reuid=nobody --regid=nogroup --clear-groups env -i PATH=/usr/bin:/bin HOME="$home" DISPLAY="$DISPLAY" \
  SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy HV_SYSTEM_DIR="$work/state" HV_REGISTRY_FILE="$home/registry.reg" \
  HV_CAPTURE=headless HV_DIALOGS=headless HV_MESSAGE_LOG="$work/logs/boxes.txt" HV_CLIP_FILE="$clip" \
  xscreensaver -no-splash -verbose -log "$work/logs/xscreensaver.log" >"$work/xscreensaver.out" 2>&1 &
daemon=$!
ready=""
for _ in $(seq 100); do
  xscreensaver-command -version >/dev/null 2>&1 && { ready=1; break; }
  sleep 0.1
done
[ -n "$ready" ] && ok "the daemon runs (pid $daemon, as $(ps -o user= -p "$daemon"))" ||
  { fail "the daemon runs: $(cat "$work/xscreensaver.out")"; exit 1; }

xscreensaver-command -activate >"$work/activate.out" 2>&1
hack_pid=""
for _ in $(seq 100); do
  hack_pid=$(sed -n 's/.*forked "[^"]*ricochet --root" in pid \([0-9]*\).*/\1/p' "$work/logs/xscreensaver.log" | tail -1)
  [ -n "$hack_pid" ] && break
  sleep 0.1
done
[ -n "$hack_pid" ] && ok "-activate starts the hack: pid $hack_pid, $(tr '\0' ' ' </proc/"$hack_pid"/cmdline 2>/dev/null)" ||
  { fail "-activate starts the hack: $(tail -5 "$work/logs/xscreensaver.log")"; exit 1; }
if watch_for active 40 "$checks" scene --bin "$build/bin" --clip; then
  ok "the saver on the daemon's window: title, logos, the clip, the object (active.png)"
else fail "the saver on the daemon's window (active.png)"; fi
checks_of active

# A few seconds of play before the daemon ends it.
sleep 3
alive() {  # alive PID: running, neither gone nor a zombie
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  case "$state" in Z*) return 1 ;; esac
}
started_at=$(date +%s%N)
xscreensaver-command -deactivate >"$work/deactivate.out" 2>&1
for _ in $(seq 200); do alive "$hack_pid" || break; sleep 0.01; done
ended_at=$(date +%s%N)
if alive "$hack_pid"; then
  fail "-deactivate ends the hack"
else
  ok "-deactivate ends the hack, $(((ended_at - started_at) / 1000000)) ms after the command"
fi
sleep 0.5
grep -q "killing pid $hack_pid" "$work/logs/xscreensaver.log" && ok "the daemon killed it (SIGTERM): $(grep "killing pid $hack_pid" "$work/logs/xscreensaver.log")" ||
  fail "the daemon killed it"
grep -q "^kaleido: the run ended after [0-9]* passes" "$work/logs/xscreensaver.log" &&
  ok "SIGTERM ended the run as a key does: $(grep "^kaleido: [0-9]* pictures" "$work/logs/xscreensaver.log")" ||
  fail "SIGTERM ended the run as a key does"
shot after
if "$checks" gone "$work/after.ppm" --bin "$build/bin" >"$work/after.checks" 2>&1; then ok "the saver is gone from the screen (after.png)"
else fail "the saver is gone from the screen (after.png)"; fi

xscreensaver-command -exit >"$work/exit.out" 2>&1
for _ in $(seq 100); do alive "$daemon" || break; sleep 0.1; done
alive "$daemon" && fail "-exit ends the daemon" || { ok "-exit ends the daemon"; daemon=""; }
sleep 0.5
# Whatever this daemon started (the environment says whose) has ended too.
left=""
for pid in $(pgrep -u nobody); do
  alive "$pid" && tr '\0' '\n' <"/proc/$pid/environ" 2>/dev/null | grep -qx "HOME=$home" && left+=" $pid:$(ps -o comm= -p "$pid")"
done
[ -z "$left" ] && ok "no process of the daemon's session is left" || fail "processes left:$left"
[ -s "$work/state/HVERRORS.TXT" ] && fail "no error log: $(cat "$work/state/HVERRORS.TXT")" || ok "no error log"
[ -s "$work/logs/boxes.txt" ] && fail "no message box: $(cat "$work/logs/boxes.txt")" || ok "no message box"

echo
[ "$failures" -eq 0 ] && echo "all checks passed" || echo "$failures checks FAILED"
[ "$failures" -eq 0 ]
