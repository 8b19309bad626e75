#!/usr/bin/env bash
# Builds and runs the benchmarks in build/bench with the flags the module
# ships with (RelWithDebInfo, no -march), including the vision benchmark's
# image-library peer, which only this configuration installs and builds.
# Extra arguments go to every benchmark program (for example
# --benchmark_filter=chain). Prints the machine it ran on first.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

# The vision benchmark's peer; the module and the tests never use it.
if [ "$(dpkg-query -W -f='${Status}' libopencv-dev 2>/dev/null || true)" != "install ok installed" ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "== installing libopencv-dev (benchmarks only)"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends libopencv-dev >/dev/null
fi

cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHV_BUILD_TESTS=ON -DHV_BUILD_BENCH=ON \
  -DHV_BENCH_OPENCV=ON >build/bench.configure.log 2>&1 || { cat build/bench.configure.log; exit 1; }
# Every benchmark program that bench/ defines (they are named *_bench).
mapfile -t targets < <(cmake --build build/bench --target help | sed -n 's/^\([A-Za-z0-9_]*_bench\):.*/\1/p')
[ ${#targets[@]} -gt 0 ] || { echo "no benchmark programs"; exit 1; }
cmake --build build/bench --target "${targets[@]}"

echo "== machine: $(lscpu | sed -n 's/^Model name: *//p'), $(nproc) CPUs, load $(cut -d' ' -f1-3 /proc/loadavg)"
failed=()
for t in "${targets[@]}"; do
  echo "== $t"
  "build/bench/bin/$t" "$@" || failed+=("$t")
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
