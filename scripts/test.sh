#!/usr/bin/env bash
# The test command: install what is needed, build, run every test (unit, golden,
# end-to-end through the binary, lighttpd and the browser).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
cd "${BUILD_DIR:-$here/build}"
ctest --output-on-failure -j2 "$@"
