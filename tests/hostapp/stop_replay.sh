#!/bin/bash
# A request to stop ends a replay between pictures: exit 0, the replay's
# summary said, and one printed line for every picture it counts.
#   stop_replay.sh KALEIDO CLIP SCRATCH
set -u
host=$1
clip=$2
scratch=$3

rm -rf "$scratch"
mkdir -p "$scratch"
export HV_SYSTEM_DIR="$scratch/system" HV_REGISTRY_FILE="$scratch/registry.reg" HV_DIALOGS=headless \
  HV_CAPTURE=headless HV_MESSAGE_LOG="$scratch/boxes"
failed=0
for signal in TERM INT HUP; do
  env --default-signal=TERM,INT,HUP "$host" replay "$clip" --frames 100000000 >"$scratch/$signal.out" 2>"$scratch/$signal.err" &
  pid=$!
  # Under way once its first lines are out.
  for _ in $(seq 1 400); do
    [ -s "$scratch/$signal.out" ] && break
    sleep 0.05
  done
  kill -s "$signal" "$pid"
  for _ in $(seq 1 400); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -s KILL "$pid"
    echo "SIG$signal: the replay still ran 20 s later"
  fi
  wait "$pid"
  code=$?
  said=$(sed -n 's/^kaleido: replay: \([0-9]*\) pictures in .*/\1/p' "$scratch/$signal.err")
  lines=$(wc -l <"$scratch/$signal.out")
  if [ "$code" -ne 0 ] || [ -z "$said" ] || [ "$said" -ne "$lines" ]; then
    failed=$((failed + 1))
    echo "SIG$signal: exit $code, ${said:-no} pictures said, $lines lines printed"
    head -5 "$scratch/$signal.err"
  fi
done
[ "$failed" -eq 0 ] || exit 1
rm -rf "$scratch"
