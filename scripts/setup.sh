#!/usr/bin/env bash
# Installs every Debian package that building, serving the demo and testing use, and the
# browser tests' npm package. Safe to run again; skips apt when everything is already there.
set -euo pipefail
pkgs=(cmake g++ make pkg-config libsqlite3-dev libcurl4-openssl-dev libgtest-dev pxlib-dev sqlite3 faketime
      lighttpd curl python3 python3-aiosmtpd openssl imagemagick chromium hyperfine tzdata)
# Node.js may come from another source that bundles npm (Debian's npm then conflicts with it).
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then pkgs+=(nodejs npm); fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}" >/dev/null
fi
# The browser tests drive Debian's chromium through playwright-core, which downloads no
# browser. Reinstall when the lock file changed since the last install.
here=$(cd "$(dirname "$0")/.." && pwd)
browser="$here/tests/browser"
if [ -f "$browser/package-lock.json" ] &&
   ! cmp -s "$browser/package-lock.json" "$browser/node_modules/.installed-lock.json"; then
  (cd "$browser" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent &&
   cp package-lock.json node_modules/.installed-lock.json)
fi
