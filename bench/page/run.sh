#!/usr/bin/env bash
# match.html of a large match in headless chromium: gedgen writes a pair of
# trees of PERSONS persons each, a fresh copy of the built workspace loads
# them and runs match, and measure.py opens the page (see there for what it
# prints). Needs Debian's chromium, chromium-driver and python3-selenium.
#
#   bench/page/run.sh [-w WORKSPACE] [-n RUNS] [PERSONS]     (default 100000)
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../common.sh"
workspace=$here/../../build/release/workspace
runs=5
while [ $# -gt 0 ]; do
    case $1 in
    -w) workspace=$2; shift 2 ;;
    -n) runs=$2; shift 2 ;;
    *) break ;;
    esac
done
persons=${1:-100000}
workspace=$(cd "$workspace" && pwd)
gedgen=$workspace/../bench/gen/gedgen
bench_require "$workspace/tivmor" "$workspace/load.exe" "$workspace/match" "$gedgen"

bench_scratch bench-page
bench_workspace "$scratch"
bench_pair "$scratch" "$persons" 1 0.1 >/dev/null
cd "$scratch"
./tivmor -nb A.ged B.ged >/dev/null
./match >/dev/null
/usr/bin/python3 "$here/measure.py" -n "$runs" match.html
