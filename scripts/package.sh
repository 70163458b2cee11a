#!/usr/bin/env bash
# Builds the Debian package webmuno_VERSION_ARCH.deb into ./dist (or $DIST_DIR):
#   bash scripts/package.sh [--version X.Y.Z]
# The program is built without the tests into ./build-package (or $BUILD_DIR, which may be
# a build that has them). Installs the Debian packages it uses when they are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
version=1.0.0
if [ "${1:-}" = --version ] && [ -n "${2:-}" ]; then version=$2; fi
export BUILD_DIR=${BUILD_DIR:-$here/build-package}
export WEBMUNO_TESTS=${WEBMUNO_TESTS:-OFF}
# A build folder that has the tests keeps them.
if [ -f "$BUILD_DIR/CMakeCache.txt" ] && grep -q '^WEBMUNO_TESTS:BOOL=ON' "$BUILD_DIR/CMakeCache.txt"; then
  export WEBMUNO_TESTS=ON
fi
dist=${DIST_DIR:-$here/dist}

. "$here/scripts/debian_packages.sh"
need_debian_packages dpkg-dev imagemagick gzip

bash "$here/scripts/build.sh"
cmake -S "$here" -B "$BUILD_DIR" -DWEBMUNO_VERSION="$version" >/dev/null
cmake --build "$BUILD_DIR" --target package_changelog >/dev/null
"$BUILD_DIR/webmuno" pictures "$BUILD_DIR/pictures"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
(cd "$BUILD_DIR" && cpack -G DEB -B "$out" >/dev/null)
mkdir -p "$dist"
for deb in "$out"/*.deb; do mv "$deb" "$dist/"; echo "$dist/$(basename "$deb")"; done
