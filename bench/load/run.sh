#!/bin/sh
# The load benchmark: tivmor -n1 on a synthetic tree (both runs of load.exe,
# end to end), against a baseline taken in the same run on the same file:
# one pass of the record reader (load_reader_pass). Prints the wall times,
# their ratio and the peak memory of each (from /usr/bin/time -v), then the
# two runs of load.exe timed on their own (run 2 from the database run 1
# left) with their peaks.
#   usage: sh bench/load/run.sh [--ansel] BUILD_DIR [PERSONS...]   (default 30000 300000)
# BUILD_DIR is a release build with TIVMOR_BENCH on (build/release). With
# --ansel the tree is written in ANSEL (load_to_ansel) and both the load and
# the baseline read that file.
set -eu
ansel=no
if [ "${1:-}" = --ansel ]; then
  ansel=yes
  shift
fi
build=${1:?usage: run.sh [--ansel] BUILD_DIR [PERSONS...]}
shift
[ $# -gt 0 ] || set -- 30000 300000
build=$(cd "$build" && pwd)
gedgen=$build/bench/gen/gedgen
pass=$build/bench/load/load_reader_pass
to_ansel=$build/bench/load/load_to_ansel
ws=$build/workspace
dir=$(mktemp -d "${TMPDIR:-/tmp}/tivmor-bench.XXXXXX")
trap 'rm -rf "$dir"' EXIT

# What each try starts from: an empty database, or the one run 1 left.
empty() { rm -f "$dir/data/"* 2>/dev/null || true; }
after_run1() { empty; cp "$dir/run1/"* "$dir/data/"; }

# Best of three, so one noisy moment on a shared machine does not decide.
# Wall time from date (nanoseconds), peak memory from /usr/bin/time -v.
best() {  # best SETUP COMMAND...: prints "seconds peak-kB" of the fastest run
  setup=$1
  shift
  b=""
  for i in 1 2 3; do
    $setup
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
mkdir "$dir/run1"
cd "$dir"
printf '%-9s %-5s %-9s %-9s %-6s %-11s %-11s %-8s %-8s %-11s %-11s\n' persons MB reader_s load_s ratio \
  reader_peak load_peak run1_s run2_s run1_peak run2_peak
for n in "$@"; do
  "$gedgen" single --persons "$n" --seed 1 --out "$dir/tree.ged" >/dev/null
  if [ $ansel = yes ]; then
    "$to_ansel" "$dir/tree.ged" "$dir/ansel.ged"
    mv "$dir/ansel.ged" "$dir/tree.ged"
  fi
  mb=$(du -m "$dir/tree.ged" | cut -f1)
  r=$(best empty "$pass" "$dir/tree.ged")
  l=$(best empty ./tivmor -n1 tree.ged)
  r1=$(best empty ./load.exe loaddata tree.ged load.log)
  cp data/* run1/
  r2=$(best after_run1 ./load.exe loadfam tree.ged load.log)
  rm -f run1/*
  echo "$n $mb $r $l $r1 $r2" | awk '{printf "%-9s %-5s %-9s %-9s %-6.2f %-11s %-11s %-8s %-8s %-11s %-11s\n",
    $1, $2, $3, $5, $5 / $3, $4 " kB", $6 " kB", $7, $9, $8 " kB", $10 " kB"}'
done
