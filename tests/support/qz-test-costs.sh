#!/bin/sh
# Writes the measured cost table (tests/qzTestCosts.txt) from a ctest log of the sanitizer suite:
#   tests/support/qz-test-costs.sh build-asan/Testing/Temporary/LastTest.log > tests/qzTestCosts.txt
# A suite of a shard costs its GoogleTest time; an entry of its own costs its whole process (start-up and leak
# check included). "*per-test" is the mean time of a test in the shards, the cost of a test nobody measured yet.
[ $# -eq 1 ] && [ -r "$1" ] || { echo "usage: $0 <ctest LastTest.log>" >&2; exit 2; }
awk '
  /^[0-9]+\/[0-9]+ Testing: / { entry = $3; shard = (entry ~ /^shard_[0-9]+_of_[0-9]+$/) }
  shard && /^\[----------\] [0-9]+ tests? from [^ ]+ \([0-9]+ ms total\)/ {
    suite = $5; ms = substr($6, 2) + 0; tests = $2 + 0
    cost[suite] += ms; shard_ms += ms; shard_tests += tests
  }
  !shard && /^Test time = / && entry != "" { cost[entry] = $4 * 1000; entry = "" }
  END {
    print "# Seconds each suite or entry takes under the sanitizers, measured by tests/support/qz-test-costs.sh;"
    print "# tests/qzTestEntries.cmake fills the shards and orders the entries by them. Lines need no upkeep: a"
    print "# suite or entry not listed costs its tests times *per-test."
    fflush()
    if (shard_tests > 0) printf "*per-test %.3f\n", shard_ms / shard_tests / 1000
    for (name in cost) printf "%s %.3f\n", name, cost[name] / 1000 | "sort"
  }' "$1"
