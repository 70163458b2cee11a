#!/usr/bin/env bash
# Times web_muno.cgi answering requests as a whole process (start, request set-up, page,
# exit), each beside the floor: a trivial C program that prints a fixed CGI response.
# The requests run on the large benchmark depot (`webmuno demo --large`: about 2,000
# students, 5,000 titles, 60,000 loans), in the site folder that `webmuno serve` lays out.
#
#   bash bench/run.sh            (after scripts/build.sh; BUILD_DIR picks another build,
#                                 BENCH_RUNS the number of pairs, 200 by default)
#
# The program and the floor run in turn (bench/pairs.c), so that a busy machine disturbs
# both alike. Prints per request the median wall time of both, the median of the per-pair
# ratios and the mean CPU time (user + system) of both; then the pages' table of ratios to
# the floor beside their goals, ready for the README (the figures stay in
# build/bench/results.txt). Not part of the tests: it measures and asserts nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
work="$build/bench"
runs=${BENCH_RUNS:-200}
mkdir -p "$work"
for tool in cc python3 iconv; do
  command -v $tool >/dev/null || { echo "bench: $tool is missing (bash scripts/setup.sh)" >&2; exit 1; }
done
[ -x "$build/web_muno.cgi" ] && [ -x "$build/webmuno" ] || { echo "bench: build first (bash scripts/build.sh)" >&2; exit 1; }

cc -O2 -o "$work/floor" "$here/bench/floor.c"
cc -O2 -o "$work/pairs" "$here/bench/pairs.c"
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
# $BODY set the body is the standard input of both. CHECK is a text the answer must hold,
# so that an error page is never what gets timed.
results="$work/results.txt"
: > "$results"
bench() {
  local name=$1 check=$2 input=/dev/null
  export PATH_INFO QUERY_STRING
  if [ -n "${BODY:-}" ]; then
    printf '%s' "$BODY" > "$work/$name.body"
    input="$work/$name.body"
    export REQUEST_METHOD=POST CONTENT_LENGTH=${#BODY}
  else
    export REQUEST_METHOD=GET
    unset CONTENT_LENGTH
  fi
  local answer
  answer=$(./web_muno.cgi <"$input" | tr -d '\0' | iconv -f CP1252 -t UTF-8 -c)
  if ! grep -q "^Status: 200" <<<"$answer" || ! grep -qF -- "$check" <<<"$answer"; then
    echo "bench: $name does not answer as expected:" >&2
    head -c 600 <<<"$answer" >&2
    exit 1
  fi
  local line ms floor ratio cpu cpufloor
  line=$("$work/pairs" "$runs" 10 "$input" ./web_muno.cgi -- "$work/floor")
  echo "$name $line" >> "$results"
  read -r ms floor ratio cpu cpufloor <<<"$line"
  printf "%-20s median web_muno.cgi %7.2f ms  floor %5.2f ms  ratio %5.1f   cpu %6.2f ms / %4.2f ms\n" \
    "$name" "$ms" "$floor" "$ratio" "$cpu" "$cpufloor"
}

teacher="Laerer=KHJ&password=khj123&masterpassword="
echo "Medians of $runs pairs, large depot in $depot"
PATH_INFO=/status QUERY_STRING= BODY= bench status "<status>ok</status>"
PATH_INFO=/image QUERY_STRING=Name=1001 BODY= bench image ""
PATH_INFO=/mobil QUERY_STRING=barcode=594701 BODY= bench mobil "Bognr"
PATH_INFO=/rfidcheck QUERY_STRING=rfid=E004010002AD683E BODY= bench rfidcheck "<H1>"
PATH_INFO=/start QUERY_STRING= BODY= bench start "aktive funktioner"
PATH_INFO=/record QUERY_STRING="1001&Alle" BODY= bench record "1001"
PATH_INFO=/recordbog QUERY_STRING=594701 BODY= bench recordbog "594701"
PATH_INFO=/search_laerhold QUERY_STRING= BODY="Laerer=KHJ&Hold=" bench search_laerhold "KHJ"
# Every student: the surname pattern "%" matches all 2,052, and the list stops at 2,000.
PATH_INFO=/search QUERY_STRING=Alle BODY="Elevnr=&CPRtekst=&Efternavn=%25" bench search-2000 "Valgte elever"
# The order page, the book overview and the individual-loan page of a signed-in teacher
# with a one-word title search.
PATH_INFO=/bestilling QUERY_STRING= BODY="$teacher&Hold=&titel=dansk&valgt=&opdater=Fremfind+titler" \
  bench order-page-search "titler matchede"
PATH_INFO=/bogoversigt QUERY_STRING= BODY="$teacher&titel=dansk&opdater=Fremfind+titler" \
  bench bogoversigt-search "BogHoldElev"
PATH_INFO=/billedliste QUERY_STRING= BODY="Hold=1a&Password=khj123&Laerer=KHJ&godkend=Vis+Billedliste" \
  bench billedliste "Holdliste for"
PATH_INFO=/Udenkelt QUERY_STRING= BODY="$teacher&Slutdato=&titel=dansk&valgt=&elevnavn=&valgt_elev=" \
  bench udenkelt "titler matchede"
PATH_INFO=/sommer_bestil QUERY_STRING= BODY="Bognr=&Titel=Dansk&Forfatter=&Fag=&Sort=2&laererkode=khj123" \
  bench sommer_bestil "Valgte titler"
# Every title with its number of loans (the patterns "%", "%" and "%").
PATH_INFO=/direkte QUERY_STRING="%25&%25&%25" BODY= bench direkte '","'
# Two lists sorted by name in Danish order (ICU is opened for them, and only for them):
# the signature sheet of the largest class and every student holding the most-lent title.
PATH_INFO=/underskriftliste QUERY_STRING="Hold=3r&Retur=bench&Titel=Bench" BODY= \
  bench class-sheet-da "Underskriftliste for : 3r"
PATH_INFO=/bogholdelev QUERY_STRING= BODY="titel=Bognummer%3D594701&valgt=594701+%3A+x&art=alle&Hold=" \
  bench holders-da "Agnes Larsen"

# The pages' table: each page's median ratio to the floor, a row's worst against its goal.
python3 - "$results" "$(uname -sr), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)" <<'EOF'
import sys
ratio = {}
for line in open(sys.argv[1]):
    name, ms, floor, r, cpu, cpufloor = line.split()
    ratio[name] = (float(r), float(cpu) / max(float(cpufloor), 0.001))
rows = [
    ("`/status`, `/image`, `/mobil`, `/rfidcheck`", ["status", "image", "mobil", "rfidcheck"], 1.5),
    ("`/start`, `/record?1001&Alle`, `/recordbog`, `/search_laerhold`",
     ["start", "record", "recordbog", "search_laerhold"], 2),
    ("`/search?Alle` (every student)", ["search-2000"], 5),
    ("`/bestilling` with a one-word title search", ["order-page-search"], 5),
    ("`/bogoversigt` with a search", ["bogoversigt-search"], 5),
    ("`/billedliste`", ["billedliste"], 5),
    ("`/Udenkelt`, `/sommer_bestil`", ["udenkelt", "sommer_bestil"], 5),
    ("`/direkte?%25&%25&%25` (every title)", ["direkte"], 5),
]
span = lambda v: "%.1f" % v[0] if min(v) == max(v) else "%.1f–%.1f" % (min(v), max(v))
print()
print("Ratios to the C floor, CGI mode, large demo depot (%s)" % sys.argv[2])
print()
print("| page | wall time | CPU time | goal | met |")
print("|---|---|---|---|---|")
for title, names, goal in rows:
    wall = [ratio[n][0] for n in names]
    cpu = [ratio[n][1] for n in names]
    print("| %s | %s | %s | ≤ %g | %s |" % (title, span(wall), span(cpu), goal, "yes" if max(wall) <= goal else "no"))
EOF
