#!/usr/bin/env bash
# Builds what is missing and runs the saver for about ten seconds on the
# demo clip played as a camera: a room with a hand sweeping through it, so
# that the object is pushed about. Without a desktop the saver runs on the
# off-screen display and leaves PNG snapshots of what it showed.
#   make run                         (or scripts/run.sh [SECONDS])
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
scripts/deps.sh native

build=build/native
mkdir -p build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >build/run.configure.log 2>&1 ||
  { cat build/run.configure.log; exit 1; }
cmake --build "$build" --target kaleido hv_demo_clip

out=build/run
rm -rf "$out"
mkdir -p "$out"
clip=$(pwd)/$build/demo/demo.y4m
echo "== running the saver for $seconds s on the demo clip ($clip)"
HV_CLIP_FILE=$clip "$build/bin/kaleido" run --seconds "$seconds" --snapshot-every 2 --out "$(pwd)/$out"
echo "== snapshots of the screen: $(pwd)/$out/snapshot-*.png"
