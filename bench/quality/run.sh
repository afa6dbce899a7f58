#!/usr/bin/env bash
# Match quality against generated truth: for each noise level, with and
# without relational evidence, gedgen writes a pair of trees; a fresh copy of
# the built workspace loads them (tivmor -nb A.ged B.ged), reports (tivmor -m),
# and match_quality scores match.csv against the truth. Prints a Markdown table
# on standard output, progress on standard error.
#
#   bench/quality/run.sh [-w WORKSPACE] [-g GEDGEN] [-q MATCH_QUALITY]
#                        [-n PERSONS] [-s SEED] [-l "LEVELS"] [-r "RELATIONAL"]
#                        [--min-f1 X] [--min-precision X]
#
# Defaults: the release build's workspace (build/release/workspace) and the
# gedgen and match_quality built beside it, 10000 persons per tree, seed 1,
# levels "0 0.05 0.1 0.2 0.3 0.5", relational "1 0". With --min-f1 or
# --min-precision a run below either minimum fails the script (exit 1); a
# step that fails exits 2 and keeps its folder for a look.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common.sh"
workspace=$here/../../build/release/workspace
gedgen= quality=
persons=10000 seed=1 levels="0 0.05 0.1 0.2 0.3 0.5" relational="1 0"
minF1=0 minPrecision=0

usage() {
    echo 'usage: run.sh [-w WORKSPACE] [-g GEDGEN] [-q MATCH_QUALITY] [-n PERSONS] [-s SEED]' >&2
    echo '              [-l "LEVELS"] [-r "RELATIONAL"] [--min-f1 X] [--min-precision X]' >&2
    exit 2
}
while [ $# -gt 0 ]; do
    [ $# -ge 2 ] || usage
    case $1 in
    -w) workspace=$2 ;;
    -g) gedgen=$2 ;;
    -q) quality=$2 ;;
    -n) persons=$2 ;;
    -s) seed=$2 ;;
    -l) levels=$2 ;;
    -r) relational=$2 ;;
    --min-f1) minF1=$2 ;;
    --min-precision) minPrecision=$2 ;;
    *) usage ;;
    esac
    shift 2
done
workspace=$(cd "$workspace" && pwd)
gedgen=${gedgen:-$workspace/../bench/gen/gedgen}
quality=${quality:-$workspace/../bench/quality/match_quality}
for program in "$workspace/tivmor" "$workspace/load.exe" "$workspace/match" "$gedgen" "$quality"; do
    [ -x "$program" ] || { echo "run.sh: $program is not built" >&2; exit 2; }
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/tivmor-quality.XXXXXX")
keep=0
trap '[ $keep = 1 ] || rm -rf "$scratch"' EXIT

now() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", b - a }'; }
# A step that fails: its output on standard error, the folder kept.
step_failed() {
    keep=1
    echo "run.sh: $1 failed (status $2); see $3" >&2
    tail -n 20 "$3" >&2 || true
    exit 2
}

echo "| noise | relational | persons A | persons B | true pairs | precision | recall | F1 | load s | match s |"
echo "|---|---|---|---|---|---|---|---|---|---|"
failed=0
for level in $levels; do
    pair=$scratch/pair-$level
    mkdir -p "$pair"
    "$gedgen" pair --persons "$persons" --seed "$seed" --noise "$level" \
        --out1 "$pair/A.ged" --out2 "$pair/B.ged" --truth "$pair/truth.csv"
    personsA=$(grep -c '^0 @[^@]*@ INDI' "$pair/A.ged" || true)
    personsB=$(grep -c '^0 @[^@]*@ INDI' "$pair/B.ged" || true)
    truePairs=$(($(wc -l < "$pair/truth.csv") - 1))
    for rel in $relational; do
        echo "run.sh: noise $level, relational $rel" >&2
        ws=$scratch/ws-$level-$rel
        bench_workspace "$ws"
        cp "$pair/A.ged" "$pair/B.ged" "$ws"
        grep -v '^1 MATCH_RELATIONAL' "$workspace/configm" > "$ws/configm" || true
        echo "1 MATCH_RELATIONAL $rel" >> "$ws/configm"
        t0=$(now)
        status=0
        (cd "$ws" && ./tivmor -nb A.ged B.ged > load.out 2>&1) || status=$?
        [ $status = 0 ] || step_failed "tivmor -nb" $status "$ws/load.out"
        t1=$(now)
        (cd "$ws" && ./tivmor -m > report.txt 2>&1) || status=$?
        [ $status = 0 ] || step_failed "tivmor -m" $status "$ws/report.txt"
        t2=$(now)
        status=0
        line=$("$quality" --file1 A.ged --file2 B.ged --min-f1 "$minF1" --min-precision "$minPrecision" \
            "$ws/match.csv" "$pair/truth.csv" 2> "$ws/quality.err") || status=$?
        [ $status -le 1 ] || step_failed "match_quality" $status "$ws/quality.err"
        [ $status = 0 ] || { failed=1; cat "$ws/quality.err" >&2; }
        # "precision P  recall R  F1 F  (...)"
        set -- $line
        echo "| $level | $rel | $personsA | $personsB | $truePairs | $2 | $4 | $6 | $(elapsed "$t0" "$t1") | $(elapsed "$t1" "$t2") |"
        rm -rf "$ws"
    done
    rm -rf "$pair"
done
exit $failed
