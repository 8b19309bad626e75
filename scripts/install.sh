#!/usr/bin/env bash
# Builds the native configuration for installing and installs it:
#   make install [PREFIX=/usr/local] [DESTDIR=/staging]
# puts kaleido, the module and its plug-ins into PREFIX/lib/ricochet, the
# X screen-saver hack into PREFIX/libexec/xscreensaver/ricochet, its
# settings for xscreensaver, MATE's entry and the manual page into
# PREFIX/share (see install/linux/CMakeLists.txt), below DESTDIR when it
# is given.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=${PREFIX:-/usr/local}
scripts/deps.sh native

build=build/native
mkdir -p build
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_INSTALL_PREFIX="$prefix" \
  >build/install.configure.log 2>&1 || { cat build/install.configure.log; exit 1; }
cmake --build "$build"
# (cmake --install takes DESTDIR from the environment.)
DESTDIR=${DESTDIR:-} cmake --install "$build"
echo "== installed into ${DESTDIR:-}$prefix; the hack is $prefix/libexec/xscreensaver/ricochet"
