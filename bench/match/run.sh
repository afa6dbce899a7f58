#!/usr/bin/env bash
# Speed of match against the load it follows, measured in one run: for each
# size, gedgen writes a pair of trees, a fresh copy of the built workspace
# loads them (tivmor -nb A.ged B.ged, the baseline) and runs match; both are
# timed as whole processes, with their peak memory (GNU time). Prints a
# Markdown table: persons per tree, load and match seconds, their ratio
# (target: at most 1), match's peak memory and its ratio to the size of the
# database files (target: under 3).
#
#   bench/match/run.sh [-w WORKSPACE] [-g GEDGEN] [-s SEED] [-x NOISE] [SIZES...]
#
# Defaults: build/release/workspace, the gedgen beside it, seed 1, noise 0.1,
# sizes 10000 100000 300000.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
workspace=$here/../../build/release/workspace
gedgen= seed=1 noise=0.1
while [ $# -gt 0 ]; do
    case $1 in
    -w) workspace=$2; shift 2 ;;
    -g) gedgen=$2; shift 2 ;;
    -s) seed=$2; shift 2 ;;
    -x) noise=$2; shift 2 ;;
    *) break ;;
    esac
done
sizes=${*:-10000 100000 300000}
workspace=$(cd "$workspace" && pwd)
gedgen=${gedgen:-$workspace/../bench/gen/gedgen}
for program in "$workspace/tivmor" "$workspace/load.exe" "$workspace/match" "$gedgen" /usr/bin/time; do
    [ -x "$program" ] || { echo "run.sh: $program is missing" >&2; exit 2; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tivmor-bench-match.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Seconds and peak kilobytes of one command, from GNU time.
measure() {
    /usr/bin/time -f '%e %M' -o "$scratch/time" "$@" > /dev/null 2> "$scratch/err" \
        || { cat "$scratch/err" >&2; exit 2; }
    cat "$scratch/time"
}

echo "| persons per tree | load (s) | match (s) | match / load | match peak (MB) | database files (MB) | peak / files |"
echo "|---|---|---|---|---|---|---|"
for n in $sizes; do
    dir=$scratch/$n
    mkdir -p "$dir"
    cp -R "$workspace"/. "$dir"
    rm -f "$dir"/data/*
    (cd "$dir" && "$gedgen" pair --persons "$n" --seed "$seed" --noise "$noise" \
        --out1 A.ged --out2 B.ged --truth T.csv)
    read -r loadS loadKB < <(cd "$dir" && measure ./tivmor -nb A.ged B.ged)
    read -r matchS matchKB < <(cd "$dir" && measure ./match)
    files=$(cat "$dir"/data/indi "$dir"/data/fam "$dir"/data/2indi "$dir"/data/2fam | wc -c)
    awk -v n="$n" -v l="$loadS" -v m="$matchS" -v kb="$matchKB" -v f="$files" 'BEGIN {
        printf "| %d | %.2f | %.2f | %.2f | %.1f | %.1f | %.2f |\n",
               n, l, m, m / l, kb / 1024, f / 1048576, kb * 1024 / f }'
    rm -rf "$dir"
done
