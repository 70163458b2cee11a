#!/usr/bin/env bash
# Installs every Debian package that building, serving the demo and testing use.
# Safe to run again; skips apt when everything is already there.
set -euo pipefail
pkgs=(cmake g++ make libsqlite3-dev libcurl4-openssl-dev libgtest-dev sqlite3 faketime
      lighttpd curl python3 imagemagick chromium nodejs npm hyperfine)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
# The browser tests drive Debian's chromium through playwright-core (no browser download).
here=$(cd "$(dirname "$0")/.." && pwd)
if [ -f "$here/tests/browser/package.json" ] && [ ! -d "$here/tests/browser/node_modules/playwright-core" ]; then
  (cd "$here/tests/browser" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent)
fi
