#!/usr/bin/env bash
# Builds Ricochet for the browser (`make web`): build/web/site/ is a static
# folder (index.html, the .js, the .wasm) that any static server can serve,
# e.g. `python3 -m http.server -d build/web/site --bind 127.0.0.1 8000`;
# build/web/bin/kaleido.js is the host program for node.
#   scripts/web.sh [--fresh]     --fresh: from an empty build/web
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh web
# emcc finds its JavaScript tools (acorn) through NODE_PATH; its cache is
# Debian's, prebuilt (EM_CACHE is left alone).
export NODE_PATH=/usr/share/nodejs
unset EM_CACHE
[ "${1:-}" = --fresh ] && rm -rf build/web
mkdir -p build
emcmake cmake -S . -B build/web -G Ninja -DCMAKE_BUILD_TYPE=Release -Wno-dev >build/web.configure.log 2>&1 ||
  { cat build/web.configure.log; exit 1; }
cmake --build build/web -j "$(nproc)"
echo "== the page: $(pwd)/build/web/site/ (serve it, e.g. python3 -m http.server -d build/web/site --bind 127.0.0.1 8000)"
