#!/usr/bin/env bash
# Configures and builds into ./build (or $BUILD_DIR). Installs the Debian packages that
# building needs when they are missing; the tests are built when GoogleTest is there
# (scripts/setup.sh installs it), or not at all with WEBMUNO_TESTS=OFF.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
. "$here/scripts/debian_packages.sh"
need_debian_packages cmake g++ make pkg-config libsqlite3-dev libcurl4-openssl-dev libssl-dev pxlib-dev libfcgi-dev libicu-dev
cmake -S "$here" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWEBMUNO_TESTS="${WEBMUNO_TESTS:-ON}" >/dev/null
cmake --build "$build" -j"$(nproc)"
