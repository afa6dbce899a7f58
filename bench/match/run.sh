#!/usr/bin/env bash
# Speed of match against the load it follows, measured in one run: for each
# size, gedgen writes a pair of trees, a fresh copy of the built workspace
# loads them (tivmor -nb A.ged B.ged, the baseline) and runs match; both are
# timed as whole processes, with their peak memory (GNU time). Prints a
# Markdown table: persons per tree, load and match seconds, their ratio
# (target: at most 1), match's peak memory and its ratio to the size of the
# database files (target: under 3). With -b, a second match program (an
# older build, say) runs on the same databases right after, and its row is
# printed below, marked "(baseline)", for a before/after table from one run.
#
#   bench/match/run.sh [-w WORKSPACE] [-g GEDGEN] [-s SEED] [-x NOISE] [-b MATCH] [SIZES...]
#
# Defaults: build/release/workspace, the gedgen beside it, seed 1, noise 0.1,
# no baseline, sizes 10000 100000 300000.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common.sh"
workspace=$here/../../build/release/workspace
gedgen= seed=1 noise=0.1 baseline=
while [ $# -gt 0 ]; do
    case $1 in
    -w) workspace=$2; shift 2 ;;
    -g) gedgen=$2; shift 2 ;;
    -s) seed=$2; shift 2 ;;
    -x) noise=$2; shift 2 ;;
    -b) baseline=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    *) break ;;
    esac
done
sizes=${*:-10000 100000 300000}
workspace=$(cd "$workspace" && pwd)
gedgen=${gedgen:-$workspace/../bench/gen/gedgen}
bench_require "$workspace/tivmor" "$workspace/load.exe" "$workspace/match" "$gedgen" /usr/bin/time \
    ${baseline:+"$baseline"}

bench_scratch bench-match

echo "| persons per tree | load (s) | match (s) | match / load | match peak (MB) | database files (MB) | peak / files |"
echo "|---|---|---|---|---|---|---|"
for n in $sizes; do
    dir=$scratch/$n
    bench_workspace "$dir"
    bench_pair "$dir" "$n" "$seed" "$noise"
    read -r loadS loadKB < <(cd "$dir" && measure ./tivmor -nb A.ged B.ged)
    read -r matchS matchKB < <(cd "$dir" && measure ./match)
    files=$(cat "$dir"/data/indi "$dir"/data/fam "$dir"/data/2indi "$dir"/data/2fam | wc -c)
    row() {
        awk -v n="$1" -v l="$loadS" -v m="$2" -v kb="$3" -v f="$files" 'BEGIN {
            printf "| %s | %.2f | %.2f | %.2f | %.1f | %.1f | %.2f |\n",
                   n, l, m, m / l, kb / 1024, f / 1048576, kb * 1024 / f }'
    }
    row "$n" "$matchS" "$matchKB"
    if [ -n "$baseline" ]; then
        read -r baseS baseKB < <(cd "$dir" && measure "$baseline")
        row "$n (baseline)" "$baseS" "$baseKB"
    fi
    rm -rf "$dir"
done
