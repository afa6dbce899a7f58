# What the benchmark scripts share (bench/*/run.sh, sourced by bash after
# they have set workspace): the check that the programs are there, a scratch
# folder removed at the end, a fresh workspace, and whole-process timing.

# Exits 2 naming the first of the programs that is not there.
bench_require() {
    local program
    for program in "$@"; do
        [ -x "$program" ] || { echo "run.sh: $program is missing" >&2; exit 2; }
    done
}

# Sets scratch to a new folder, tivmor-NAME.XXXXXX, removed when the script
# exits.
bench_scratch() {
    scratch=$(mktemp -d "${TMPDIR:-/tmp}/tivmor-$1.XXXXXX")
    trap 'rm -rf "$scratch"' EXIT
}

# A fresh copy of the built workspace in the folder DIR: empty databases,
# no log.
bench_workspace() {
    mkdir -p "$1"
    cp -R "$workspace"/. "$1"
    rm -f "$1"/data/* "$1"/load.log
}

# Seconds and peak kilobytes of one command, from GNU time; its output is
# dropped, and when it fails its errors are shown and the script exits 2.
measure() {
    /usr/bin/time -f '%e %M' -o "$scratch/time" "$@" > /dev/null 2> "$scratch/err" \
        || { cat "$scratch/err" >&2; exit 2; }
    cat "$scratch/time"
}

# gedgen's pair of trees of PERSONS persons each in the folder DIR (A.ged,
# B.ged and the truth, T.csv), for SEED and NOISE.
bench_pair() {
    (cd "$1" && "$gedgen" pair --persons "$2" --seed "$3" --noise "$4" \
        --out1 A.ged --out2 B.ged --truth T.csv)
}
