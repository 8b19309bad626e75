#!/usr/bin/env bash
# clang-tidy over every tracked source file of the native build, with the
# checks of .clang-tidy (every finding an error), in parallel.
#   scripts/tidy.sh [BUILD_DIR]   default build/native, configured first if
#                                 it has no compile_commands.json yet
# JOBS sets the number of parallel clang-tidys (default: the processors);
# CLANG_TIDY names another clang-tidy than the one on PATH.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build/native}
clang_tidy=${CLANG_TIDY:-clang-tidy}
jobs=${JOBS:-$(nproc)}
command -v "$clang_tidy" >/dev/null || { echo "tidy: $clang_tidy not found (scripts/deps.sh installs it)" >&2; exit 2; }
if [ ! -f "$build/compile_commands.json" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
# Generated sources need the build to have made them (and the headers it makes).
cmake --build "$build" -j "$jobs" >/dev/null

# The translation units of the build that are tracked files of the tree.
mapfile -t files < <(python3 - "$build/compile_commands.json" <<'PY'
import json, os, subprocess, sys
tracked = set(subprocess.run(['git', 'ls-files', '-z'], capture_output=True, text=True, check=True).stdout.split('\0'))
top = os.getcwd()
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.relpath(os.path.join(entry['directory'], entry['file']), top)
    if path in tracked and path not in seen:
        seen.add(path)
        print(path)
PY
)
[ ${#files[@]} -gt 0 ] || { echo "tidy: no tracked sources in $build/compile_commands.json" >&2; exit 2; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# One report a file; a file whose clang-tidy failed leaves its name in failed/.
# The compilers' warnings are theirs to report (-DHV_WERROR=ON): here they
# stay warnings, which the checks of .clang-tidy do not show.
mkdir -p "$out/failed"
printf '%s\0' "${files[@]}" | xargs -0 -r -n 1 -P "$jobs" sh -c '
  log="$3/$(printf %s "$4" | tr / _).log"
  "$1" -p "$2" --quiet --extra-arg=-Wno-error "$4" >"$log" 2>&1 || : >"$3/failed/$(printf %s "$4" | tr / _)"' \
  sh "$clang_tidy" "$build" "$out" || true
failed=$(find "$out/failed" -type f | wc -l)
if [ "$failed" -ne 0 ]; then
  for f in "$out"/failed/*; do grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed |^Use -header-filter|^Error while processing' \
    "$out/$(basename "$f").log" || true; done | awk '!seen[$0]++'
  echo "tidy: findings in $failed of ${#files[@]} files" >&2
  exit 1
fi
echo "tidy: ${#files[@]} files without findings"
