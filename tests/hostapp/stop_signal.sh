#!/bin/bash
# A request to stop (SIGTERM, SIGINT, SIGHUP) ends a snapshot run as a key
# does: exit 0, the end of the run reported, the last snapshot taken, and no
# temporary file left. Repeated at varying moments to meet the signal in the
# middle of a snapshot's write.
#   stop_signal.sh KALEIDO SIGNAL RUNS SCRATCH
set -u
host=$1
signal=$2
runs=$3
scratch=$4

rm -rf "$scratch"
mkdir -p "$scratch"
export HV_SYSTEM_DIR="$scratch/system" HV_REGISTRY_FILE="$scratch/registry.reg" HV_DIALOGS=headless \
  HV_CAPTURE=headless HV_DISPLAY=headless HV_MESSAGE_LOG="$scratch/boxes"

failed=0
for run in $(seq 1 "$runs"); do
  dir="$scratch/run-$run"
  mkdir -p "$dir"
  # Each run starts with the signal's default handling: a script's
  # background commands would otherwise start with SIGINT ignored (and
  # inherit whatever this script was started to ignore).
  env --default-signal=TERM,INT,HUP "$host" run --seconds 30 --snapshot-every 0.05 --out "$dir/shots" >"$dir/stdout" 2>"$dir/stderr" &
  pid=$!
  # The run is under way once its first snapshot is there.
  for _ in $(seq 1 400); do
    [ -e "$dir/shots/snapshot-001.png" ] && break
    sleep 0.05
  done
  # Then a moment somewhere within the snapshots' rhythm.
  sleep "0.0$((RANDOM % 10))$((RANDOM % 10))"
  kill -s "$signal" "$pid"
  # The end comes within 20 seconds, or the run counts as hung.
  for _ in $(seq 1 400); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -s KILL "$pid"
    echo "run $run: still running 20 s after SIG$signal"
  fi
  wait "$pid"
  code=$?
  problems=""
  [ "$code" -eq 0 ] || problems+=" exit $code;"
  grep -q "^kaleido: the run ended after [0-9]* passes" "$dir/stdout" || problems+=" no end of the run;"
  taken=$(sed -n 's/^kaleido: \([0-9]*\) snapshots in .*/\1/p' "$dir/stdout")
  files=$(find "$dir/shots" -name 'snapshot-*.png' | wc -l)
  [ -n "$taken" ] && [ "$taken" -eq "$files" ] || problems+=" ${taken:-no} snapshots said, $files there;"
  leftovers=$(find "$dir/shots" -name '*.tmp' | wc -l)
  [ "$leftovers" -eq 0 ] || problems+=" $leftovers temporary files left;"
  if [ -n "$problems" ]; then
    failed=$((failed + 1))
    echo "run $run:$problems"
    sed 's/^/  stderr: /' "$dir/stderr" | head -5
  fi
done
echo "SIG$signal: $failed of $runs runs did not end normally"
[ "$failed" -eq 0 ] || exit 1
rm -rf "$scratch"
