#!/usr/bin/env bash
# Configures and builds into ./build (or $BUILD_DIR). Installs the Debian packages that
# building needs when they are missing; the tests are built when GoogleTest is there
# (scripts/setup.sh installs it), or not at all with WEBMUNO_TESTS=OFF.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
pkgs=(cmake g++ make pkg-config libsqlite3-dev libcurl4-openssl-dev pxlib-dev)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "building needs: apt-get install ${missing[*]}" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEBMUNO_TESTS="${WEBMUNO_TESTS:-ON}" >/dev/null
cmake --build "$build" -j"$(nproc)"
