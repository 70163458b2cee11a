#!/usr/bin/env bash
# Requests per second through lighttpd on loopback, with the program started per request
# (mod_cgi) and persistent (mod_fastcgi, `webmuno serve --fastcgi`), for the portal status
# and a student's loans on the large benchmark depot. wrk loads each set-up in turn; every
# answer must be a 200 (an error page is never what gets counted).
#
#   bash bench/fastcgi.sh        (bench/run.sh runs it last; BUILD_DIR picks another build,
#                                 BENCH_SECONDS the seconds per load, 10 by default)
#
# Not part of the tests: it measures and asserts nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
work="$build/bench"
seconds=${BENCH_SECONDS:-10}
for tool in wrk curl python3; do
  command -v $tool >/dev/null || { echo "bench: $tool is missing (bash scripts/setup.sh)" >&2; exit 1; }
done
lighttpd=/usr/sbin/lighttpd
[ -x "$lighttpd" ] || { echo "bench: lighttpd is missing (bash scripts/setup.sh)" >&2; exit 1; }
[ -x "$build/web_muno.cgi" ] && [ -x "$build/webmuno" ] || { echo "bench: build first (bash scripts/build.sh)" >&2; exit 1; }
mkdir -p "$work"
depot="$work/large"
[ -f "$depot/depot.sqlite" ] || "$build/webmuno" demo --large "$depot" >/dev/null
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
results="$work/fastcgi.txt"
: > "$results"

server=
stop_server() {
  if [ -n "$server" ]; then kill -TERM "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; server=; fi
}
trap stop_server EXIT

# load MODE NAME URL-PATH CHECK: requests per second of wrk (2 threads, 8 connections).
load() {
  local mode=$1 name=$2 path=$3 check=$4 url answer out rate bad
  url="http://127.0.0.1:$port/cgi-bin/web_muno.cgi$path"
  answer=$(curl -s -i "$url" | tr -d '\0' | iconv -f CP1252 -t UTF-8 -c)
  if ! grep -q "^HTTP/1.1 200" <<<"$answer" || ! grep -qF -- "$check" <<<"$answer"; then
    echo "bench: $name ($mode) does not answer as expected:" >&2
    head -c 600 <<<"$answer" >&2
    exit 1
  fi
  wrk -t2 -c8 -d1s "$url" >/dev/null  # warm-up
  out=$(wrk -t2 -c8 -d"${seconds}s" "$url")
  rate=$(awk '/^Requests\/sec:/ {print $2}' <<<"$out")
  bad=$(awk '/Non-2xx or 3xx responses:/ {print $5}' <<<"$out")
  if [ -n "$bad" ] && [ "$bad" != 0 ]; then
    echo "bench: $name ($mode): $bad answers were not 200" >&2
    exit 1
  fi
  echo "$mode $name $rate" >> "$results"
  printf "%-8s %-8s %10.0f requests/s\n" "$mode" "$name" "$rate"
}

echo "Requests per second through lighttpd on 127.0.0.1:$port, $seconds s each, large depot in $depot"
for mode in cgi fastcgi; do
  flag=()
  [ $mode = fastcgi ] && flag=(--fastcgi)
  config=$("$build/webmuno" serve --config-only "${flag[@]}" --port "$port" --cgi "$build/web_muno.cgi" "$depot" |
           tail -n 1)
  "$lighttpd" -D -f "$config" &
  server=$!
  for _ in $(seq 50); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done
  load $mode status /status "<status>ok</status>"
  load $mode record "/record?1001&Alle" "1001"
  stop_server
done
# Leave the site as bench/run.sh and `webmuno serve` lay it out.
"$build/webmuno" serve --config-only --cgi "$build/web_muno.cgi" "$depot" >/dev/null

python3 - "$results" "$(uname -sr), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)" <<'EOF'
import sys
rate = {}
for line in open(sys.argv[1]):
    mode, name, r = line.split()
    rate[(mode, name)] = float(r)
print()
print("Requests per second through lighttpd, large demo depot (%s)" % sys.argv[2])
print()
print("| page | CGI mode | FastCGI mode | ratio | goal | met |")
print("|---|---|---|---|---|---|")
for title, name, goal in (("`/status`", "status", 10), ("`/record?1001&Alle`", "record", 3)):
    cgi, fcgi = rate[("cgi", name)], rate[("fastcgi", name)]
    print("| %s | %.0f | %.0f | %.1f | ≥ %g | %s |" % (title, cgi, fcgi, fcgi / cgi, goal,
                                                      "yes" if fcgi / cgi >= goal else "no"))
EOF
