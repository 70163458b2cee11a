#!/usr/bin/env bash
# Installs every Debian package that building, serving the demo and testing use, and the
# browser tests' npm package. Safe to run again; skips apt when everything is already there.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/scripts/debian_packages.sh"
# The package test installs the package and serves it with Apache as well as lighttpd, and
# checks it with lintian. The tests on PostgreSQL start a server of their own (postgresql;
# Debian's cluster service is not used). The persistent mode builds on libfcgi; its tests
# run it under Apache's mod_fcgid and lighttpd's mod_fastcgi; the benchmark loads it with wrk.
# The benchmark counts instructions with valgrind.
pkgs=(cmake g++ make pkg-config libsqlite3-dev libcurl4-openssl-dev libssl-dev libgtest-dev pxlib-dev sqlite3 faketime
      lighttpd curl python3 python3-aiosmtpd openssl imagemagick chromium hyperfine tzdata
      apache2 lintian dpkg-dev util-linux
      libicu-dev valgrind
      postgresql libpq-dev
      libfcgi-dev libfcgi-bin libapache2-mod-fcgid wrk)
# Node.js may come from another source that bundles npm (Debian's npm then conflicts with it).
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then pkgs+=(nodejs npm); fi
need_debian_packages "${pkgs[@]}"
# The browser tests drive Debian's chromium through playwright-core, which downloads no
# browser. Reinstall when the lock file changed since the last install.
browser="$here/tests/browser"
if [ -f "$browser/package-lock.json" ] &&
   ! cmp -s "$browser/package-lock.json" "$browser/node_modules/.installed-lock.json"; then
  (cd "$browser" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --silent &&
   cp package-lock.json node_modules/.installed-lock.json)
fi
