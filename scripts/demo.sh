#!/usr/bin/env bash
# Lays out the demo island in BUILD/demo and creates its database.
set -euo pipefail
build=${1:-build}
demo="$build/demo"
mkdir -p "$demo"
cd "$demo"
[ -f vxmap.dat ] || ../bin/mkgrid vxmap.dat 64 40
