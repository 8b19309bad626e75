#!/bin/sh
# Writes a valid REGEDIT4 registry file of filler keys on standard output,
# for the tests and the start-time measurement of a big settings file:
#   make_registry_file.sh KEYS [VALUES_PER_KEY]
# The keys spread over 100 vendor keys below SOFTWARE ("Vendor00\Key00000"
# ...), each with VALUES_PER_KEY (default 1) dword values. The caller appends
# the keys it looks up (after the filler, the last place a reader finds them).
# 5,000 keys of one value make about 300 KB; 230,000 about 15 MB.
set -eu
keys=${1:?usage: make_registry_file.sh KEYS [VALUES_PER_KEY]}
values=${2:-1}
awk -v keys="$keys" -v values="$values" 'BEGIN {
  printf "REGEDIT4\n"
  for (k = 0; k < keys; k++) {
    printf "\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor%02d\\Key%05d]\n", k % 100, k
    for (v = 0; v < values; v++) printf "\"Value %d\"=dword:%08x\n", v, k * values + v
  }
}'
