#!/usr/bin/env bash
# Times web_muno.cgi answering requests as a whole process (start, request set-up, page,
# exit), each beside the floor: a trivial C program that prints a fixed CGI response.
# The requests run on two depots, each in the site folder that `webmuno serve` lays out:
#   large   the benchmark depot (`webmuno demo --large`: about 2,000 students, 5,000
#           titles, 60,000 loans);
#   4x      the same school with four times the classes, students and loans
#           (`webmuno demo --scale 4`: about 8,000 students, 240,000 loans, the same
#           5,000 titles), to see how each page grows with a school;
#   large-pg the large depot copied (`webmuno copy`) into a PostgreSQL database of a
#           throw-away cluster on a Unix socket (tests/e2e/pg_cluster.py, stopped at the
#           end), to see what a request costs on each engine.
#
#   bash bench/run.sh            (after scripts/build.sh; BUILD_DIR picks another build,
#                                 BENCH_RUNS the number of pairs, 200 by default,
#                                 BENCH_DEPOTS "large", "4x" or "large-pg" for one
#                                 depot only, BENCH_FASTCGI=0 without the persistent mode)
#
# The program and the floor run in turn (bench/pairs.c), so that a busy machine disturbs
# both alike. Prints per request the median wall time of both, the median of the per-pair
# ratios and the mean CPU time (user + system) of both; then the pages' table of ratios to
# the floor beside their goals for each depot, and how much each page costs on the 4x
# depot against the large one (the goal is 1.3 at most for a page whose answer does not
# grow), judged by the instructions each request runs (valgrind's callgrind), which a busy
# machine does not disturb; ready for the README. The figures stay in
# build/bench/results.txt, one line per request: depot, mode, name, the five figures of
# pairs, the answer's size in bytes and the instructions.
# Each request is also timed in FastCGI mode (bench/fcgi_pairs.c): one request to the
# program kept running, beside the same floor; its CPU time is the persistent process's
# (its instructions are not counted: 0 in results.txt, left out of the growth table).
# Last, bench/fastcgi.sh counts requests per second through lighttpd in both modes.
# Not part of the tests: it measures and asserts nothing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
work="$build/bench"
runs=${BENCH_RUNS:-200}
depots=${BENCH_DEPOTS:-large 4x large-pg}
mkdir -p "$work"
for tool in cc python3 iconv sqlite3 valgrind; do
  command -v $tool >/dev/null || { echo "bench: $tool is missing (bash scripts/setup.sh)" >&2; exit 1; }
done
[ -x "$build/web_muno.cgi" ] && [ -x "$build/webmuno" ] || { echo "bench: build first (bash scripts/build.sh)" >&2; exit 1; }

cc -O2 -o "$work/floor" "$here/bench/floor.c"
cc -O2 -o "$work/pairs" "$here/bench/pairs.c"
cc -O2 -o "$work/fcgi_pairs" "$here/bench/fcgi_pairs.c"

# The CGI environment lighttpd gives the program; each request adds its own variables.
export GATEWAY_INTERFACE=CGI/1.1 SERVER_PROTOCOL=HTTP/1.1 SERVER_NAME=127.0.0.1 SERVER_PORT=8080
export REMOTE_ADDR=127.0.0.1 HTTP_HOST=127.0.0.1:8080 SCRIPT_NAME=/cgi-bin/web_muno.cgi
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
    echo "bench: $name does not answer as expected on the $depot depot:" >&2
    head -c 600 <<<"$answer" >&2
    exit 1
  fi
  local bytes line ms floor ratio cpu cpufloor instructions
  bytes=$(./web_muno.cgi <"$input" | wc -c)
  instructions=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null ./web_muno.cgi <"$input" 2>&1 >/dev/null |
                 sed -n 's/.*refs: *//p' | tr -d ,)
  line=$("$work/pairs" "$runs" 10 "$input" ./web_muno.cgi -- "$work/floor")
  echo "$depot cgi $name $line $bytes $instructions" >> "$results"
  read -r ms floor ratio cpu cpufloor <<<"$line"
  printf "%-5s %-18s median web_muno.cgi %7.2f ms  floor %5.2f ms  ratio %5.1f   cpu %6.2f ms / %4.2f ms  %7d bytes %7s M instr.\n" \
    "$depot" "$name" "$ms" "$floor" "$ratio" "$cpu" "$cpufloor" "$bytes" "$(awk -v n="$instructions" 'BEGIN { printf "%.1f", n / 1e6 }')"
  # The same request to the persistent program (FastCGI mode), beside the same floor.
  if [ -n "${fcgi_pid:-}" ]; then
    line=$("$work/fcgi_pairs" "$runs" 10 "$input" "$fcgi_socket" "$fcgi_pid" -- "$work/floor")
    echo "$depot fastcgi $name $line $bytes 0" >> "$results"
    read -r ms floor ratio cpu cpufloor <<<"$line"
    printf "%-5s %-18s median FastCGI      %7.2f ms  floor %5.2f ms  ratio %5.1f   cpu %6.2f ms / %4.2f ms\n" \
      "$depot" "$name" "$ms" "$floor" "$ratio" "$cpu" "$cpufloor"
  fi
}

# on_postgresql DIR CGI_BIN: the depot of DIR copied into the database "bench" of a
# throw-away cluster (started once, stopped when the script ends), served from a copy of
# the program's folder CGI_BIN whose web_muno.ini names that database.
pg_state="$work/pg-cluster.json"
on_postgresql() {
  if [ ! -f "$pg_state" ]; then
    python3 "$here/tests/e2e/pg_cluster.py" start "$pg_state" >/dev/null
    trap 'python3 "$here/tests/e2e/pg_cluster.py" stop "$pg_state" >/dev/null' EXIT
  fi
  local conninfo
  conninfo=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["conninfo"])' "$pg_state")
  psql -X -q "$conninfo dbname=postgres" -c "SET client_min_messages = warning" -c "DROP DATABASE IF EXISTS bench" \
    -c "CREATE DATABASE bench"
  "$build/webmuno" copy "$1" "$conninfo dbname=bench" >/dev/null
  rm -rf "$work/large-pg" && mkdir -p "$work/large-pg" && cp -r "$2" "$work/large-pg/cgi-bin"
  printf '%s\r\n1500\r\n' "$conninfo dbname=bench" > "$work/large-pg/cgi-bin/web_muno.ini"
}

for depot in $depots; do
  case $depot in
    large|large-pg) dir="$work/large" make=(--large) ;;
    4x) dir="$work/large4x" make=(--scale 4) ;;
    *) echo "bench: unknown depot $depot (large, 4x, large-pg)" >&2; exit 1 ;;
  esac
  [ -f "$dir/depot.sqlite" ] || "$build/webmuno" demo "${make[@]}" "$dir" >/dev/null
  "$build/webmuno" serve --config-only --cgi "$build/web_muno.cgi" "$dir" >/dev/null
  cgi_bin="$dir/site/cgi-bin"
  if [ "$depot" = large-pg ]; then
    on_postgresql "$dir" "$cgi_bin"
    cgi_bin="$work/large-pg/cgi-bin"
  fi
  export WINMUNO_PATH="$dir"
  # The same requests on each depot, with the names each depot has: the most-lent title
  # (594701 on the large depot), the largest class (3r), a loan's RFID tag and one of the
  # title's holders.
  q() { sqlite3 "$dir/depot.sqlite" "$1"; }
  title=$(q "select bognummer from ud2 group by bognummer order by count(*) desc, bognummer limit 1")
  class=$(q "select stamklasse from elev2 where klasse not like ',Lærer%' group by stamklasse
             order by count(*) desc, stamklasse desc limit 1")
  rfid=$(q "select RFID from ud2 where RFID is not null order by rowid limit 1")
  holder=$(q "select fornavn || ' ' || efternavn from elev2, ud2 where elevnr = elevnummer and bognummer = $title
              order by elevnr limit 1")
  (
    cd "$cgi_bin"
    # The program persistent too (FastCGI mode), as a process manager starts it: a listening
    # socket as its standard input (BENCH_FASTCGI=0: CGI mode only).
    fcgi_pid= fcgi_socket="$work/fcgi-$depot.socket"
    if [ "${BENCH_FASTCGI:-1}" != 0 ]; then
      rm -f "$fcgi_socket"
      fcgi_pid=$(python3 -c 'import socket, subprocess, sys
s = socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(64)
print(subprocess.Popen(["./web_muno.cgi"], stdin=s.fileno(), stdout=subprocess.DEVNULL).pid)' "$fcgi_socket")
      trap 'kill -TERM $fcgi_pid 2>/dev/null; rm -f "$fcgi_socket"' EXIT
    fi
    teacher="Laerer=KHJ&password=khj123&masterpassword="
    echo "Medians of $runs pairs, $depot depot in $dir"
    PATH_INFO=/status QUERY_STRING= BODY= bench status "<status>ok</status>"
    PATH_INFO=/image QUERY_STRING=Name=1001 BODY= bench image ""
    PATH_INFO=/mobil QUERY_STRING=barcode=$title BODY= bench mobil "Bognr"
    PATH_INFO=/rfidcheck QUERY_STRING=rfid=$rfid BODY= bench rfidcheck "<H1>"
    PATH_INFO=/start QUERY_STRING= BODY= bench start "aktive funktioner"
    PATH_INFO=/record QUERY_STRING="1001&Alle" BODY= bench record "1001"
    PATH_INFO=/recordbog QUERY_STRING=$title BODY= bench recordbog "$title"
    PATH_INFO=/search_laerhold QUERY_STRING= BODY="Laerer=KHJ&Hold=" bench search_laerhold "KHJ"
    # Every student: the surname pattern "%" matches them all, and the list stops at 2,000.
    PATH_INFO=/search QUERY_STRING=Alle BODY="Elevnr=&CPRtekst=&Efternavn=%25" bench search-2000 "Valgte elever"
    # The order page, the book overview and the individual-loan page of a signed-in
    # teacher with a one-word title search.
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
    # Two lists sorted by name in Danish order (ICU is opened for them, and only for
    # them): the signature sheet of the largest class and every holder of the most-lent
    # title.
    PATH_INFO=/underskriftliste QUERY_STRING="Hold=$class&Retur=bench&Titel=Bench" BODY= \
      bench class-sheet-da "Underskriftliste for : $class"
    PATH_INFO=/bogholdelev QUERY_STRING= BODY="titel=Bognummer%3D$title&valgt=$title+%3A+x&art=alle&Hold=" \
      bench holders-da "$holder"
  )
done

# The pages' tables: each page's median ratio to the floor per depot, a row's worst
# against its goal; then each page's cost on the 4x depot against the large one.
python3 - "$results" "$(uname -sr), $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs)" <<'EOF'
import sys
runs = {}  # (depot, mode, name) -> (wall ratio, cpu ratio, wall ms, cpu ms, bytes, instructions)
for line in open(sys.argv[1]):
    depot, mode, name, ms, floor, r, cpu, cpufloor, size, instructions = line.split()
    runs[depot, mode, name] = (float(r), float(cpu) / max(float(cpufloor), 0.001), float(ms), float(cpu), int(size),
                               int(instructions))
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
modes = sorted({m for _, m, _ in runs})
depots = [d for d in ("large", "large-pg", "4x") if any(k[0] == d for k in runs)]
cols = [(d, m) for d in depots for m in modes]
names = {"large": "large depot", "large-pg": "large depot on PostgreSQL", "4x": "4× depot"}
label = lambda d, m: "%s, %s" % (names[d], "CGI" if m == "cgi" else m)
print()
print("Ratios to the C floor, median wall time / mean CPU time (%s)" % sys.argv[2])
print()
print("| page | " + " | ".join(label(d, m) for d, m in cols) + " | goal |")
print("|---|" + "---|" * len(cols) + "---|")
for title, names, goal in rows:
    cells = []
    for d, m in cols:
        if all((d, m, n) in runs for n in names):
            cells.append("%s / %s" % (span([runs[d, m, n][0] for n in names]), span([runs[d, m, n][1] for n in names])))
        else:
            cells.append("–")
    print("| %s | %s | ≤ %g |" % (title, " | ".join(cells), goal))
if "large" in depots and "4x" in depots:
    print()
    print("Growth: each request on the 4× depot against the large depot, in instructions, wall and CPU time,")
    print("and its answer's size (goal: at most 1.3 where the answer does not grow, judged by instructions)")
    print()
    print("| request | mode | instructions | wall | CPU | answer, large → 4× | goal met |")
    print("|---|---|---|---|---|---|---|")
    for (d, m, n), big in sorted(((k, v) for k, v in runs.items() if k[0] == "4x"), key=lambda kv: kv[0][1]):
        if ("large", m, n) not in runs or not big[5]:  # no instructions counted (FastCGI)
            continue
        small = runs["large", m, n]
        wall, cpu, work = big[2] / small[2], big[3] / max(small[3], 0.001), big[5] / max(small[5], 1)
        grows = big[4] > small[4] * 1.1
        print("| %s | %s | %.2f | %.2f | %.2f | %d → %d bytes | %s |" % (
            n, m, work, wall, cpu, small[4], big[4], "(answer grows)" if grows else ("yes" if work <= 1.3 else "no")))
EOF

# The persistent mode: requests per second through lighttpd with the program started per
# request and persistent (FastCGI), on the large depot (bench/fastcgi.sh; BENCH_FASTCGI=0
# leaves it out).
[ "${BENCH_FASTCGI:-1}" = 0 ] || bash "$here/bench/fastcgi.sh"
