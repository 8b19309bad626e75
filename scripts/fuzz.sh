#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang in build/fuzz and runs
# each on its corpus for a bounded time. New inputs go to build/fuzz/work/,
# crashes and their kind to build/fuzz/artifacts/; the corpora in fuzz/corpus
# are only read. Exits non-zero when a build or a fuzzer fails.
#   scripts/fuzz.sh [SECONDS]     each fuzzer's time (default 20, or $HV_FUZZ_SECONDS)
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-${HV_FUZZ_SECONDS:-20}}
out=build/fuzz
mkdir -p build
CC=clang CXX=clang++ cmake -S fuzz -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >build/fuzz.configure.log 2>&1 ||
  { cat build/fuzz.configure.log; exit 1; }
cmake --build "$out" -j "$(nproc)" || exit 1

failed=()
for corpus in fuzz/corpus/*/; do
  name=$(basename "$corpus")
  fuzzer=$out/fuzz_$name
  [ -x "$fuzzer" ] || { echo "fuzz: no fuzzer $fuzzer for $corpus" >&2; failed+=("$name"); continue; }
  mkdir -p "$out/work/$name" "$out/artifacts"
  echo "== fuzz_$name: ${seconds} s on $corpus"
  # The first directory takes what the run finds; the corpus of the tree is
  # read as the second. One line of statistics at the end, not every step.
  if ! "$fuzzer" -max_total_time="$seconds" -timeout=10 -max_len=4096 -print_final_stats=1 \
      -artifact_prefix="$out/artifacts/$name-" "$out/work/$name" "$corpus" >"$out/$name.log" 2>&1; then
    tail -n 40 "$out/$name.log"
    failed+=("$name")
  else
    grep -E '^(stat::number_of_executed_units|Done)' "$out/$name.log" | tr '\n' ' '; echo
  fi
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "fuzz: FAILED: ${failed[*]} (inputs in $out/artifacts/)"
  exit 1
fi
echo "fuzz: every fuzzer ran ${seconds} s without a fault"
