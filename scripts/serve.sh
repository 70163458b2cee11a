#!/usr/bin/env bash
# The demo command: install what is needed, build, and serve the demo depot through
# lighttpd on 127.0.0.1 (default port 8080, depot in ./demo of the checkout).
#   bash scripts/serve.sh [--port N] [--fastcgi] [DIR]     (--fastcgi: the program persistent)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
"$here/scripts/setup.sh"
"$here/scripts/build.sh"
# Without a DIR argument the demo depot lives in the checkout's demo/ folder (git-ignored).
args=("$@")
have_dir=0
skip=0
for a in "$@"; do
  if [ $skip = 1 ]; then skip=0; continue; fi
  case "$a" in
    --port|--cgi) skip=1 ;;
    --*) ;;
    *) have_dir=1 ;;
  esac
done
[ $have_dir = 1 ] || args+=("$here/demo")
exec "${BUILD_DIR:-$here/build}/webmuno" serve "${args[@]}"
