#!/usr/bin/env bash
# Installs the Debian packages the builds and tests need, only those that
# are missing (so a second run costs a second). Needs root (or sudo).
#   scripts/deps.sh          everything `make test` needs
#   scripts/deps.sh native   only what the native build needs (`make run`)
#   scripts/deps.sh web      the native build's and the browser build's (`make web`)
set -euo pipefail

# Native build and tests; PNG snapshots of the headless display and the
# golden pictures of the display tests; SDL2 for the screen and the sound on
# a Linux desktop.
packages=(cmake ninja-build g++ make pkg-config googletest libbenchmark-dev libpng-dev libsdl2-dev)
# Xlib, for the windows of other programs that SDL draws into (the X screen
# savers' convention); gzip for the manual page.
packages+=(libx11-dev gzip)
# The camera plug-in on Linux decodes MJPEG with TurboJPEG (its V4L2
# header, linux/videodev2.h, comes with linux-libc-dev).
packages+=(libturbojpeg0-dev)
# The replay's mask hash (XXH3-64), compiled in from xxHash's header.
packages+=(libxxhash-dev)
# The settings dialogs on a Linux desktop (GTK 3).
packages+=(libgtk-3-dev)
# The browser build: emscripten (Debian's, with its clang and node), and npm
# for the page tests' driver where node came without it.
if [ "${1:-}" != native ]; then
  packages+=(emscripten)
  command -v npm >/dev/null || packages+=(npm)
fi
if [ "${1:-}" != native ] && [ "${1:-}" != web ]; then
  # The page's tests: headless Chromium.
  packages+=(chromium)
  # The layout check and clang-tidy (scripts/format.sh, scripts/tidy.sh), and
  # clang with libFuzzer and its sanitizers for the fuzzers (scripts/fuzz.sh).
  packages+=(clang clang-format clang-tidy libclang-rt-dev)
  # Windows cross build and its tests under Wine on a virtual display.
  packages+=(g++-mingw-w64-i686 wine wine32:i386 xvfb xauth)
  # 32-bit OpenGL (Mesa's software renderer), so that Wine's DirectDraw
  # presents through OpenGL as on a machine with 3D: its presentation
  # through GDI alone can read past the front buffer while another thread
  # of the process creates a window (winmm does at the first click).
  packages+=(libgl1:i386 libglx-mesa0:i386 libgl1-mesa-dri:i386)
  # The Windows pack's run under Wine and the saver on a Linux desktop
  # under Xvfb: screenshots (xwd, ImageMagick), typed keys and the mouse
  # (xdotool), a window's close request (Python's ctypes on Xlib).
  packages+=(imagemagick xdotool x11-apps python3)
  # v4l2-ctl, an independent client that the tests' fake camera must satisfy.
  packages+=(v4l-utils)
  # The GTK dialogs driven as a person would: through the accessibility bus
  # (AT-SPI on a D-Bus session of the test's own) and typed keys.
  packages+=(dbus at-spi2-core python3-pyatspi)
  # The real X screen-saver daemon that starts the installed hack, and the
  # manual page's rendering (groff, man).
  packages+=(xscreensaver xscreensaver-data groff-base man-db)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "== installing: ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "deps: need root to install ${missing[*]}" >&2; exit 1; }
  sudo=sudo
fi
for p in "${missing[@]}"; do
  case "$p" in
    *:i386)
      dpkg --print-foreign-architectures | grep -qx i386 || $sudo dpkg --add-architecture i386 ;;
  esac
done
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "== installed"
