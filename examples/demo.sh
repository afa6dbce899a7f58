#!/bin/sh
# The demo: a fresh copy of the built workspace, then the main job in it.
set -eu
ws=${1:?usage: demo.sh WORKSPACE}
dir=$(mktemp -d "${TMPDIR:-/tmp}/tivmor-demo.XXXXXX")
cp -R "$ws"/. "$dir"
cd "$dir"
echo "Workspace: $dir"
./tivmor
