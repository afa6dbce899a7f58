#!/bin/sh
# The load benchmark: tivmor -n1 on a synthetic tree (both runs of load.exe,
# end to end), against a baseline taken in the same run on the same file:
# one pass of the record reader (load_reader_pass). Prints the wall times,
# their ratio and the peak memory of each (from /usr/bin/time -v).
#   usage: sh bench/load/run.sh BUILD_DIR [PERSONS...]   (default 30000 300000)
# BUILD_DIR is a release build with TIVMOR_BENCH on (build/release).
set -eu
build=${1:?usage: run.sh BUILD_DIR [PERSONS...]}
shift
[ $# -gt 0 ] || set -- 30000 300000
build=$(cd "$build" && pwd)
gedgen=$build/bench/gen/gedgen
pass=$build/bench/load/load_reader_pass
ws=$build/workspace
dir=$(mktemp -d "${TMPDIR:-/tmp}/tivmor-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT

# Best of three, so one noisy moment on a shared machine does not decide.
# Wall time from date (nanoseconds), peak memory from /usr/bin/time -v.
best() {  # best COMMAND...: prints "seconds peak-kB" of the fastest run
  b=""
  for i in 1 2 3; do
    rm -f "$dir/data/"* 2>/dev/null || true
    t0=$(date +%s%N)
    /usr/bin/time -v -o "$dir/time" "$@" >/dev/null 2>"$dir/err" || { cat "$dir/err" >&2; exit 1; }
    t1=$(date +%s%N)
    kb=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$dir/time")
    t="$(echo "$t0 $t1" | awk '{printf "%.3f", ($2 - $1) / 1e9}') $kb"
    if [ -z "$b" ] || [ "$(echo "$t $b" | awk '{print ($1 < $3)}')" = 1 ]; then b=$t; fi
  done
  echo "$b"
}

cp -R "$ws"/. "$dir"
cd "$dir"
printf '%-9s %-8s %-10s %-10s %-7s %-12s %-12s\n' persons MB reader_s load_s ratio reader_peak load_peak
for n in "$@"; do
  "$gedgen" single --persons "$n" --seed 1 --out "$dir/tree.ged" >/dev/null
  mb=$(du -m "$dir/tree.ged" | cut -f1)
  r=$(best "$pass" "$dir/tree.ged")
  l=$(best ./tivmor -n1 tree.ged)
  echo "$n $mb $r $l" | awk '{printf "%-9s %-8s %-10s %-10s %-7.2f %-12s %-12s\n", $1, $2, $3, $5, $5 / $3, $4 " kB", $6 " kB"}'
done
