#!/usr/bin/env bash
# Builds what is missing and runs the saver on the demo clip played as a
# camera: a room with a hand sweeping through it, so that the object is
# pushed about. On a desktop (DISPLAY or WAYLAND_DISPLAY set) it runs full
# screen there until a key is pressed (or SECONDS pass, when given).
# Without one it runs on the off-screen display for about ten seconds and
# leaves PNG snapshots of what it showed.
#   make run                         (or scripts/run.sh [SECONDS])
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-}
scripts/deps.sh native

build=build/native
mkdir -p build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >build/run.configure.log 2>&1 ||
  { cat build/run.configure.log; exit 1; }
cmake --build "$build" --target kaleido hv_demo_clip

clip=$(pwd)/$build/demo/demo.y4m
if { [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; } && [ "${HV_DISPLAY:-sdl}" != headless ]; then
  echo "== running the saver full screen on the demo clip ($clip); a key ends it"
  HV_CLIP_FILE=$clip exec "$build/bin/kaleido" run ${seconds:+--seconds "$seconds"}
fi
out=build/run
rm -rf "$out"
mkdir -p "$out"
seconds=${seconds:-10}
echo "== running the saver for $seconds s on the demo clip ($clip), off screen"
HV_CLIP_FILE=$clip HV_DISPLAY=headless "$build/bin/kaleido" run --seconds "$seconds" --snapshot-every 2 --out "$(pwd)/$out"
echo "== snapshots of the screen: $(pwd)/$out/snapshot-*.png"
