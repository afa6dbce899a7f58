#!/bin/sh
# The demo: a fresh copy of the built workspace in a temporary directory, the
# two example trees copied in, both databases loaded from them, and then the
# match report when match has been built, with where its page (match.html) is,
# and then the merged tree when merge has been built.
#   usage: sh examples/demo.sh WORKSPACE     (make demo passes build/demo/workspace)
set -eu
ws=${1:?usage: demo.sh WORKSPACE}
here=$(cd "$(dirname "$0")" && pwd)
for f in tivmor load.exe configm; do
  if [ ! -e "$ws/$f" ]; then
    echo "demo: $ws/$f is missing; build first (make release)" >&2
    exit 1
  fi
done
for f in ruth.ged daniel.ged; do
  if [ ! -f "$here/$f" ]; then
    echo "demo: the example tree examples/$f is missing" >&2
    exit 1
  fi
done

dir=$(mktemp -d "${TMPDIR:-/tmp}/tivmor-demo.XXXXXX")
cp -R "$ws"/. "$dir"
rm -f "$dir"/data/* "$dir"/load.log
cp "$here/ruth.ged" "$here/daniel.ged" "$dir"
cd "$dir"
echo "Workspace: $dir"
echo
echo "\$ ./tivmor -nb ruth.ged daniel.ged"
./tivmor -nb ruth.ged daniel.ged
echo
echo "What load.exe logged (load.log):"
if [ -f load.log ]; then cat load.log; else echo "(no log: LOGGING is empty in configm)"; fi
echo
echo "Files in data/:"
ls -l data
if [ -x ./match ]; then
  echo
  echo "\$ ./tivmor -m"
  ./tivmor -m
  echo
  echo "The page to review the pairs and decide on them, in any browser:"
  echo "  $dir/match.html"
else
  echo
  echo "match has not been built, so there is no match report to show."
fi
if [ -x ./merge ]; then
  echo
  echo "\$ ./merge merged.ged"
  ./merge merged.ged
  echo
  echo "The merged tree (merged.ged, GEDCOM 5.5.1) holds:"
  printf '  persons: %s, families: %s, source records: %s\n' \
    "$(grep -c '^0 @[^@]*@ INDI' merged.ged)" "$(grep -c '^0 @[^@]*@ FAM' merged.ged)" \
    "$(grep -c '^0 @[^@]*@ SOUR' merged.ged)"
  echo "Import $dir/merged.ged into your genealogy program."
fi
