#!/usr/bin/env bash
# Speed of merge against match on the same databases, measured in one run:
# for each size, gedgen writes a pair of trees, a fresh copy of the built
# workspace loads them (tivmor -nb A.ged B.ged), then match and merge run in
# turn, REPEAT times each, timed as whole processes with their peak memory
# (GNU time; the median of the runs). Prints a Markdown table: persons per
# tree, match and merge seconds, their ratio (target: at most 2), the peak
# memory of each, and merge's against the size of the database files
# (target: under 3).
#
#   bench/merge/run.sh [-w WORKSPACE] [-g GEDGEN] [-s SEED] [-x NOISE] [-r REPEAT] [SIZES...]
#
# Defaults: build/release/workspace, the gedgen beside it, seed 1, noise 0.1,
# 3 runs, sizes 10000 100000.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common.sh"
workspace=$here/../../build/release/workspace
gedgen= seed=1 noise=0.1 repeat=3
while [ $# -gt 0 ]; do
    case $1 in
    -w) workspace=$2; shift 2 ;;
    -g) gedgen=$2; shift 2 ;;
    -s) seed=$2; shift 2 ;;
    -x) noise=$2; shift 2 ;;
    -r) repeat=$2; shift 2 ;;
    *) break ;;
    esac
done
sizes=${*:-10000 100000}
workspace=$(cd "$workspace" && pwd)
gedgen=${gedgen:-$workspace/../bench/gen/gedgen}
bench_require "$workspace/tivmor" "$workspace/load.exe" "$workspace/match" "$workspace/merge" \
    "$gedgen" /usr/bin/time

bench_scratch bench-merge

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

echo "| persons per tree | match (s) | merge (s) | merge / match | match peak (MB) | merge peak (MB) | database files (MB) | merge peak / files |"
echo "|---|---|---|---|---|---|---|---|"
for n in $sizes; do
    dir=$scratch/$n
    bench_workspace "$dir"
    bench_pair "$dir" "$n" "$seed" "$noise"
    (cd "$dir" && ./tivmor -nb A.ged B.ged > /dev/null)
    : > "$scratch/match" ; : > "$scratch/merge"
    for _ in $(seq "$repeat"); do
        (cd "$dir" && measure ./match) >> "$scratch/match"
        (cd "$dir" && measure ./merge out.ged) >> "$scratch/merge"
    done
    matchS=$(cut -d' ' -f1 "$scratch/match" | median)
    mergeS=$(cut -d' ' -f1 "$scratch/merge" | median)
    matchKB=$(cut -d' ' -f2 "$scratch/match" | median)
    mergeKB=$(cut -d' ' -f2 "$scratch/merge" | median)
    files=$(cat "$dir"/data/indi "$dir"/data/fam "$dir"/data/misc "$dir"/data/2indi "$dir"/data/2fam \
        "$dir"/data/2misc 2>/dev/null | wc -c)
    awk -v n="$n" -v a="$matchS" -v m="$mergeS" -v akb="$matchKB" -v kb="$mergeKB" -v f="$files" 'BEGIN {
        printf "| %s | %.2f | %.2f | %.2f | %.1f | %.1f | %.1f | %.2f |\n",
               n, a, m, m / a, akb / 1024, kb / 1024, f / 1048576, kb * 1024 / f }'
    rm -rf "$dir"
done
