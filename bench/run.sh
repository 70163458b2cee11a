#!/usr/bin/env bash
# Times web_muno.cgi answering requests as a whole process (start, request set-up, page,
# exit), each beside the floor: a trivial C program that prints a fixed CGI response.
# The requests run on the large benchmark depot (`webmuno demo --large`: about 2,000
# students, 5,000 titles, 60,000 loans), in the site folder that `webmuno serve` lays out.
#
#   bash bench/run.sh            (after scripts/build.sh; BUILD_DIR picks another build)
#
# Prints the median wall time of both and their ratio per request, and the mean CPU time
# (user + system) of both, which a busy machine disturbs less; hyperfine's JSON is kept in
# build/bench/*.json. Not part of the tests.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
work="$build/bench"
runs=${BENCH_RUNS:-300}
mkdir -p "$work"
for tool in hyperfine cc python3; do
  command -v $tool >/dev/null || { echo "bench: $tool is missing (bash scripts/setup.sh)" >&2; exit 1; }
done
[ -x "$build/web_muno.cgi" ] && [ -x "$build/webmuno" ] || { echo "bench: build first (bash scripts/build.sh)" >&2; exit 1; }

cc -O2 -o "$work/floor" "$here/bench/floor.c"
cc -O2 -o "$work/feed" "$here/bench/feed.c"
depot="$work/large"
[ -f "$depot/depot.sqlite" ] || "$build/webmuno" demo --large "$depot" >/dev/null
"$build/webmuno" serve --config-only --cgi "$build/web_muno.cgi" "$depot" >/dev/null
cd "$depot/site/cgi-bin"

# The CGI environment lighttpd gives the program; each request adds its own variables.
export GATEWAY_INTERFACE=CGI/1.1 SERVER_PROTOCOL=HTTP/1.1 SERVER_NAME=127.0.0.1 SERVER_PORT=8080
export REMOTE_ADDR=127.0.0.1 HTTP_HOST=127.0.0.1:8080 SCRIPT_NAME=/cgi-bin/web_muno.cgi
export WINMUNO_PATH="$depot"
export CONTENT_TYPE=application/x-www-form-urlencoded

# bench NAME CHECK: times the program against the floor with the exported request; with
# $BODY set the body is fed on standard input to both. CHECK is a text the answer must
# hold, so that an error page is never what gets timed.
bench() {
  local name=$1 check=$2 cgi=(./web_muno.cgi) floor=("$work/floor")
  export PATH_INFO QUERY_STRING
  if [ -n "${BODY:-}" ]; then
    printf '%s' "$BODY" > "$work/$name.body"
    export REQUEST_METHOD=POST CONTENT_LENGTH=${#BODY}
    cgi=("$work/feed" "$work/$name.body" ./web_muno.cgi)
    floor=("$work/feed" "$work/$name.body" "$work/floor")
  else
    export REQUEST_METHOD=GET
    unset CONTENT_LENGTH
  fi
  local answer
  answer=$("${cgi[@]}" | iconv -f CP1252 -t UTF-8)
  if ! grep -q "^Status: 200" <<<"$answer" || ! grep -qF -- "$check" <<<"$answer"; then
    echo "bench: $name does not answer as expected:" >&2
    head -c 600 <<<"$answer" >&2
    exit 1
  fi
  hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/$name.json" \
    -n web_muno.cgi "$(printf '%q ' "${cgi[@]}")" -n floor "$(printf '%q ' "${floor[@]}")" \
    >/dev/null 2>"$work/$name.log" || { cat "$work/$name.log" >&2; exit 1; }
  python3 - "$work/$name.json" "$name" <<'EOF'
import json, sys
results = {r["command"]: r for r in json.load(open(sys.argv[1]))["results"]}
cgi, floor = results["web_muno.cgi"], results["floor"]
ms = lambda r: r["median"] * 1000
cpu = lambda r: (r["user"] + r["system"]) * 1000  # mean CPU time: steadier on a busy machine
print("%-18s median web_muno.cgi %7.2f ms  floor %5.2f ms  ratio %5.1f   "
      "cpu %6.2f ms / %4.2f ms  ratio %5.1f"
      % (sys.argv[2], ms(cgi), ms(floor), ms(cgi) / ms(floor), cpu(cgi), cpu(floor), cpu(cgi) / cpu(floor)))
EOF
}

echo "Medians of $runs runs (hyperfine -N), large depot in $depot"
PATH_INFO=/status QUERY_STRING= BODY= bench status "<status>ok</status>"
# Every student: the surname pattern "%" matches all 2,052, and the list stops at 2,000.
PATH_INFO=/search QUERY_STRING=Alle BODY="Elevnr=&CPRtekst=&Efternavn=%25" bench search-2000 "Valgte elever"
# The order page of a signed-in teacher with a one-word title search.
PATH_INFO=/bestilling QUERY_STRING= \
  BODY="Laerer=KHJ&password=khj123&masterpassword=&Hold=&titel=dansk&valgt=&opdater=Fremfind+titler" \
  bench order-page-search "titler matchede"
# Two lists sorted by name in Danish order (ICU is opened for them, and only for them):
# the signature sheet of the largest class and every student holding the most-lent title.
PATH_INFO=/underskriftliste QUERY_STRING="Hold=3r&Retur=bench&Titel=Bench" BODY= \
  bench class-sheet-da "Underskriftliste for : 3r"
PATH_INFO=/bogholdelev QUERY_STRING= BODY="titel=Bognummer%3D594701&valgt=594701+%3A+x&art=alle&Hold=" \
  bench holders-da "Agnes Larsen"
