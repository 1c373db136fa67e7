#!/usr/bin/env bash
# Installs the Debian packages the suite needs, only those that are missing.
set -euo pipefail
packages=(g++ cmake make pkg-config libncurses-dev libgtest-dev libfreetype-dev git
          fonts-dejavu-core fonts-dejavu-extra libpng-dev tmux python3)
# The fuzz targets that .ci/run builds; the man page and package tests.
packages+=(clang libclang-rt-14-dev groff man-db dpkg-dev)
# drawgrid: its HTTP server library and Leaflet; chromium runs its browser test.
packages+=(libcpp-httplib-dev libjs-leaflet chromium chromium-driver)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -q "${missing[@]}"
fi
