#!/usr/bin/env bash
# Checks that every include points down the layers (scripts/check_layers.py)
# and the layout of the sources (scripts/format.sh), builds the four
# configurations from nothing with warnings as errors and runs their tests:
# native, native with AddressSanitizer + UndefinedBehaviorSanitizer, the 32-bit
# Windows cross build under Wine, and the browser build (the page in
# headless Chromium, the replay under node); runs clang-tidy over the native
# build (scripts/tidy.sh) and each fuzzer for a while on its corpus
# (scripts/fuzz.sh). Exits non-zero when anything fails.
set -uo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh || exit 1

jobs=$(nproc)
failed=()
started=$(date +%s)

section() { printf '\n==== %s\n' "$*"; }

build() {  # build NAME cmake-args...
  local name=$1; shift
  cmake -S . -B "build/$name" -G Ninja "$@" >"build/$name.configure.log" 2>&1 ||
    { cat "build/$name.configure.log"; return 1; }
  cmake --build "build/$name" -j "$jobs"
}

mkdir -p build

section "layers: every include points down (scripts/check_layers.py)"
python3 scripts/check_layers.py || failed+=(layers)

section "layout of the sources (clang-format)"
scripts/format.sh --check || failed+=(format)

section "native build (g++)"
if build native -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHV_WERROR=ON; then
  ctest --test-dir build/native --output-on-failure -j "$jobs" || failed+=(native)
else
  failed+=(native-build)
fi

section "native build with AddressSanitizer and UndefinedBehaviorSanitizer"
if build asan -DCMAKE_BUILD_TYPE=Debug -DHV_SANITIZE=ON -DHV_BUILD_BENCH=OFF -DHV_WERROR=ON; then
  ASAN_OPTIONS=detect_leaks=1:allow_user_segv_handler=1:abort_on_error=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan --output-on-failure -j "$jobs" || failed+=(sanitizers)
else
  failed+=(sanitizer-build)
fi

section "Windows build (i686-w64-mingw32)"
if build win32 -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHV_WERROR=ON -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake; then
  section "Windows tests under $(wine --version) (fresh 32-bit prefix)"
  WINEPREFIX=$(scripts/wine-prefix.sh)
  export WINEPREFIX
  # Programs that open windows need a display: a virtual one of the
  # saver's 640x480 in 16 bits.
  xvfb=""
  if [ -z "${DISPLAY:-}" ]; then
    for n in $(seq 200 260); do [ -e "/tmp/.X$n-lock" ] || break; done
    Xvfb ":$n" -screen 0 640x480x16 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    export DISPLAY=":$n"
    sleep 1
  fi
  ctest --test-dir build/win32 --output-on-failure -j "$jobs" || failed+=(windows)
  WINEPREFIX=$WINEPREFIX wineserver -k 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$WINEPREFIX"
else
  failed+=(windows-build)
fi

section "browser build ($(emcc --version 2>/dev/null | head -1 | sed 's/ (.*//'), node $(node --version))"
# emcc finds acorn through NODE_PATH; its cache stays Debian's. Made from nothing.
export NODE_PATH=/usr/share/nodejs
unset EM_CACHE
rm -rf build/web
if emcmake cmake -S . -B build/web -G Ninja -DCMAKE_BUILD_TYPE=Release -DHV_WERROR=ON -Wno-dev >build/web.configure.log 2>&1 &&
   cmake --build build/web -j "$jobs"; then
  # The page's tests need the native host and the demo clip, and puppeteer-core from npm.
  if cmake --build build/native --target kaleido hv_demo_clip make_demo_clip >/dev/null &&
     (cd web && { [ -d node_modules/puppeteer-core ] || npm ci --no-audit --no-fund; }); then
    HV_WEB_SITE=$PWD/build/web/site HV_WEB_OUT=$PWD/build/web/tests HV_DEMO_CLIP=$PWD/build/native/demo/demo.y4m \
    HV_NATIVE_KALEIDO=$PWD/build/native/bin/kaleido HV_WEB_KALEIDO=$PWD/build/web/bin/kaleido.js \
    HV_MAKE_DEMO_CLIP=$PWD/build/native/bin/make_demo_clip HV_WEB_BACKEND_TESTS=$PWD/build/web/bin/web_backend_tests.js \
      node --test --test-concurrency=1 web/tests/ || failed+=(web)
    [ -f build/web/tests/closing-note.txt ] && { echo "-- the page:"; cat build/web/tests/closing-note.txt; }
    echo "-- screenshots: build/web/tests/*.png"
  else
    failed+=(web-setup)
  fi
else
  cat build/web.configure.log
  failed+=(web-build)
fi

section "clang-tidy over the native build"
if [ -f build/native/compile_commands.json ]; then
  scripts/tidy.sh build/native || failed+=(tidy)
else
  failed+=(tidy-no-build)
fi

section "fuzzers (clang, libFuzzer)"
scripts/fuzz.sh || failed+=(fuzz)

section "done in $(( $(date +%s) - started )) s"
if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all tests passed"
