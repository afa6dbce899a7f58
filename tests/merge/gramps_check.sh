#!/bin/sh
# What merge writes, read by a real client: the merged example trees, and the
# round trip of trees from other programs (database 1 alone), are imported
# into Gramps without a window, with HOME in a scratch folder. The import
# report must say "No errors detected" (for a round trip: no more errors than
# the import of the tree itself), and Gramps' own GEDCOM export of the
# imported tree must hold as many persons and families as merge says it
# wrote (database 1 + database 2 - matched).
#   usage: gramps_check.sh WORKSPACE EXAMPLES
# Exit status: 0 all imported as said; 1 a check failed; 77 Gramps is not
# installed (CTest counts the test as skipped).
set -eu
ws=${1:?usage: gramps_check.sh WORKSPACE EXAMPLES}
examples=${2:?usage: gramps_check.sh WORKSPACE EXAMPLES}
if ! command -v gramps >/dev/null 2>&1; then
  echo "gramps is not installed: skipped"
  exit 77
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/tivmor-gramps.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failed=0

# errors FILE NAME: imports FILE as tree NAME and prints the number of errors
# of Gramps' import report ("No errors detected" is 0; no report at all is
# "none").
errors() {
  out=$(HOME="$scratch/home" gramps -y -C "$2" -i "$1" 2>&1 | tr '\r' '\n') || true
  echo "$out" > "$scratch/$2-import.log"
  case $out in
    *"GEDCOM import report: No errors detected"*) echo 0 ;;
    *"GEDCOM import report: "*" errors detected"*)
      echo "$out" | sed -n 's/.*GEDCOM import report: \([0-9]*\) errors detected.*/\1/p' | head -1 ;;
    *) echo none ;;
  esac
}

# check NAME FILE PERSONS FAMILIES [SOURCE]: imports FILE as tree NAME and
# compares the counts of Gramps' export with those given. The import must
# report no errors; for the round trip of SOURCE, no more than the import of
# SOURCE itself (a line of the source that Gramps does not understand is
# kept, and it does not understand it the second time either).
check() {
  name=$1 file=$2 persons=$3 families=$4 source=${5:-}
  got=$(errors "$file" "$name")
  allowed=0
  if [ -n "$source" ]; then
    allowed=$(errors "$source" "$name-source")
    [ "$allowed" = none ] && allowed=0
  fi
  if [ "$got" = none ] || [ "$got" -gt "$allowed" ]; then
    echo "$name: the import of $file reported $got errors (the source: $allowed):"
    grep -a -A20 'import report' "$scratch/$name-import.log" | head -20
    failed=1
    return
  fi
  HOME="$scratch/home" gramps -y -O "$name" -e "$scratch/$name-export.ged" >/dev/null 2>&1 || true
  got_p=$(grep -c '^0 @[^@]*@ INDI' "$scratch/$name-export.ged" || true)
  got_f=$(grep -c '^0 @[^@]*@ FAM' "$scratch/$name-export.ged" || true)
  if [ "$got_p" != "$persons" ] || [ "$got_f" != "$families" ]; then
    echo "$name: Gramps holds $got_p persons and $got_f families; merge wrote $persons and $families"
    failed=1
  else
    echo "$name: imported with $got errors (the source: $allowed), $got_p persons and $got_f families"
  fi
}

# merge_into DIR OUT: runs merge in workspace DIR; sets persons and families
# from its summary.
merge_into() {
  summary=$(cd "$1" && ./merge "$2")
  persons=$(echo "$summary" | sed -n 's/^  Persons .*= *\([0-9]*\)$/\1/p')
  families=$(echo "$summary" | sed -n 's/^  Families .*= *\([0-9]*\)$/\1/p')
}

# fresh DIR: a copy of the built workspace with empty databases.
fresh() {
  mkdir -p "$1"
  cp -R "$ws"/. "$1"
  rm -f "$1"/data/* "$1"/load.log
}

fresh "$scratch/examples"
cp "$examples/ruth.ged" "$examples/daniel.ged" "$scratch/examples"
(cd "$scratch/examples" && ./tivmor -nb ruth.ged daniel.ged >/dev/null)
merge_into "$scratch/examples" merged.ged
check examples "$scratch/examples/merged.ged" "$persons" "$families"

n=0
for tree in "$examples/ruth.ged" /usr/share/doc/gramps/example/gedcom/sample.ged \
            /usr/share/doc/libgedcom-perl/examples/royal.ged; do
  [ -f "$tree" ] || continue
  n=$((n + 1))
  fresh "$scratch/back$n"
  cp "$tree" "$scratch/back$n/tree.ged"
  (cd "$scratch/back$n" && ./tivmor -n1 tree.ged >/dev/null)
  merge_into "$scratch/back$n" back.ged
  check "back$n-$(basename "$tree" .ged)" "$scratch/back$n/back.ged" "$persons" "$families" "$tree"
done
exit $failed
