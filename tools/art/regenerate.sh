#!/usr/bin/env bash
# Regenerates every bitmap and sound of the saver and of the localization
# library from the generators in tools/art, into the source tree:
#   resources/bitmaps/*.bmp, resources/sounds/*.wav, localization/bitmaps/*.bmp
# The output is the same, byte for byte, on every run. Needs the Debian
# packages libfreetype-dev, libpng-dev and fonts-dejavu-core (a developer
# step only: the builds and tests use the committed files).
# Usage: tools/art/regenerate.sh [review-directory]
#          with a review directory, one PNG per sheet is written there too
#        tools/art/regenerate.sh --check
#          regenerates into a scratch tree and tells whether the committed
#          files are what the generators make (exit 1 when they differ)
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${HV_ART_BUILD:-build/art-generator}
if [ ! -f "$build/build.ninja" ]; then
  cmake -S tools/art -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target hv_art >/dev/null
if [ "${1:-}" = "--check" ]; then
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  "$build/bin/hv_art" "$scratch" >/dev/null
  status=0
  for dir in resources/bitmaps resources/sounds localization/bitmaps; do
    diff -r -q "$scratch/$dir" "$dir" || status=1
  done
  [ $status -eq 0 ] && echo "the committed art is what the generators make"
  exit $status
fi
"$build/bin/hv_art" . "$@"
