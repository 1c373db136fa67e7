#!/usr/bin/env bash
# Installs the Debian packages that the suite needs, only those that are missing:
#   scripts/deps.sh run    building and running the programs (make run)
#   scripts/deps.sh test   that, and the tests (make test)
#   scripts/deps.sh all    that, and the fuzz targets (.ci/run); the default
# With nothing missing it only asks dpkg, once.
set -euo pipefail

# The programs, the printer fonts they are built from (DejaVu), drawgrid's
# HTTP server and JSON libraries and the Leaflet its page loads.
run=(g++ cmake make pkg-config libncurses-dev zlib1g-dev libdeflate-dev libpng-dev libfreetype-dev
     fonts-dejavu-core fonts-dejavu-extra libmicrohttpd-dev nlohmann-json3-dev libjs-leaflet)
# GoogleTest; the source format check (clang-format); the terminal, browser, man
# page, package and script tests; the HTTP client of the server's tests and
# the certificate of its TLS test.
test=(libgtest-dev clang-format git tmux chromium chromium-driver groff man-db dpkg-dev lintian python3
      libcpp-httplib-dev openssl)
# The fuzz targets (libFuzzer).
fuzz=(clang libclang-rt-14-dev)

case "${1:-all}" in
  run) packages=("${run[@]}") ;;
  test) packages=("${run[@]}" "${test[@]}") ;;
  all) packages=("${run[@]}" "${test[@]}" "${fuzz[@]}") ;;
  *) echo "usage: scripts/deps.sh [run|test|all]" >&2; exit 2 ;;
esac

# dpkg-query names only the packages it knows; "ii" marks those installed.
installed=" $(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${packages[@]}" 2>/dev/null |
              awk '$1 == "ii" { printf "%s ", $2 }' || true)"
missing=()
for p in "${packages[@]}"; do
  [[ "$installed" == *" $p "* ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
if [ ${#as_root[@]} -eq 0 ] || command -v sudo >/dev/null; then
  echo "deps.sh: installing the missing Debian packages: ${missing[*]}"
  "${as_root[@]}" apt-get update -q &&
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" &&
    exit 0
fi
echo "deps.sh: the packages are not installed; to install them, run: ${as_root[*]}${as_root[*]:+ }apt-get install ${missing[*]}" >&2
exit 1
