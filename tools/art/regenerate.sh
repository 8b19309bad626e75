#!/usr/bin/env bash
# Regenerates every bitmap and sound of the saver and of the localization
# library from the generators in tools/art, into the source tree:
#   resources/bitmaps/*.bmp, resources/sounds/*.wav, localization/bitmaps/*.bmp
# The output is the same, byte for byte, on every run. Needs the Debian
# packages libfreetype-dev, libpng-dev and fonts-dejavu-core (a developer
# step only: the builds and tests use the committed files).
# Usage: tools/art/regenerate.sh [review-directory]
#   With a review directory, one PNG per sheet is written there as well.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${HV_ART_BUILD:-build/art-generator}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S tools/art -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target hv_art >/dev/null
"$build/bin/hv_art" . "$@"
