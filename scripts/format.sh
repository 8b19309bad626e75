#!/usr/bin/env bash
# The layout of the tracked C and C++ sources, by clang-format and the
# .clang-format at the top of the tree.
#   scripts/format.sh --check   lists the files that are not laid out so and
#                               exits 1 if there are any (the default)
#   scripts/format.sh --fix     lays them out in place
# CLANG_FORMAT names another clang-format than the one on PATH.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:---check}
case "$mode" in
  --check | --fix) ;;
  *) echo "usage: $0 [--check|--fix]" >&2; exit 2 ;;
esac
clang_format=${CLANG_FORMAT:-clang-format}
command -v "$clang_format" >/dev/null || { echo "format: $clang_format not found (scripts/deps.sh installs it)" >&2; exit 2; }

mapfile -d '' files < <(git ls-files -z -- '*.c' '*.cc' '*.cpp' '*.cxx' '*.h' '*.hh' '*.hpp' '*.inl')
[ ${#files[@]} -eq 0 ] && exit 0

if [ "$mode" = --fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -r -n 32 -P "$(nproc)" "$clang_format" -i --style=file
  exit 0
fi

# One line a file that would change (its name), written by parallel
# clang-formats that each check a file.
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%s\0' "${files[@]}" | xargs -0 -r -n 1 -P "$(nproc)" sh -c \
  '"$1" --style=file --dry-run -Werror "$2" >/dev/null 2>&1 || echo "$2"' sh "$clang_format" >"$out/list"
if [ -s "$out/list" ]; then
  sort "$out/list"
  echo "format: $(wc -l <"$out/list") file(s) not laid out as .clang-format says; scripts/format.sh --fix lays them out" >&2
  exit 1
fi
echo "format: ${#files[@]} files laid out as .clang-format says"
