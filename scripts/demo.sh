#!/usr/bin/env bash
# `make run`: lays out BUILD/demo as the editor's working directory (the data
# files, the generated printer fonts and the demo island) and opens orvane
# there. The island is made only once, so the edits of one run are there at
# the next.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
demo="$build/demo"
mkdir -p "$demo"

for f in "$source_dir"/data/*; do
  case "$(basename "$f")" in
    CMakeLists.txt | *.cpp) ;;  # the generator's sources
    *) cp -u "$f" "$demo/" ;;   # a file changed in the demo folder is kept
  esac
done
if [ -d "$build/fonts-out" ]; then
  cp -u "$build"/fonts-out/* "$demo/"
fi
[ -f "$demo/vxmap.dat" ] || "$build/data/mkdemo" "$demo/vxmap.dat"

cd "$demo"
exec "$build/bin/orvane"
