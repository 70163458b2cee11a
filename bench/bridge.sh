#!/usr/bin/env bash
# Times the bridge to the desktop system on a school of the benchmark's size: `webmuno
# import` of the large demo depot's tables written as Paradox files, and `webmuno refresh`
# when nothing changed (the cron case), when the loans table changed, and when every
# table changed.
#
#   bash bench/bridge.sh          (after scripts/build.sh; BUILD_DIR picks another build)
#
# Prints the median wall time of each over BENCH_RUNS runs (5 unless set). Not part of
# the tests.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
work="$build/bench"
runs=${BENCH_RUNS:-5}
for tool in hyperfine python3; do
  command -v $tool >/dev/null || { echo "bench: $tool is missing (bash scripts/setup.sh)" >&2; exit 1; }
done
[ -x "$build/webmuno" ] && [ -x "$build/paradox_fixture" ] ||
  { echo "bench: build first (bash scripts/build.sh)" >&2; exit 1; }
mkdir -p "$work"
large="$work/large"
[ -f "$large/depot.sqlite" ] || "$build/webmuno" demo --large "$large" >/dev/null
px="$work/paradox"
if [ ! -f "$px/ud2.DB" ]; then
  python3 "$here/bench/depot_to_paradox.py" "$large/depot.sqlite" "$build/paradox_fixture" "$px"
fi
target="$work/imported"
echo "Paradox tables of the large demo depot in $px ($(du -sh "$px" | cut -f1)):"
for t in elev2 bog2 ud2 elevhold hold2win; do
  printf '  %-10s %6s rows\n' "$t" "$(sqlite3 "$large/depot.sqlite" "SELECT count(*) FROM $t")"
done

median() {  # NAME JSON
  python3 - "$2" "$1" <<'PY'
import json, sys
r = json.load(open(sys.argv[1]))["results"][0]
print("%-34s median %8.1f ms   (min %.1f, max %.1f)" % (sys.argv[2], r["median"] * 1000, r["min"] * 1000, r["max"] * 1000))
PY
}

hyperfine -N --runs "$runs" --prepare "rm -rf $target" --export-json "$work/import.json" \
  "$build/webmuno import $px $target" >/dev/null 2>>"$work/bridge.log"
median "import (new depot)" "$work/import.json"
rm -rf "$target" && "$build/webmuno" import "$px" "$target" >/dev/null 2>&1
"$build/webmuno" refresh "$px" "$target" >/dev/null 2>&1
hyperfine -N --runs "$runs" --export-json "$work/refresh-none.json" \
  "$build/webmuno refresh $px $target" >/dev/null 2>>"$work/bridge.log"
median "refresh, nothing changed" "$work/refresh-none.json"
# A changed file is seen by its time and size: touching it makes the refresh read it again.
hyperfine -N --runs "$runs" --prepare "touch $px/ud2.DB" --export-json "$work/refresh-loans.json" \
  "$build/webmuno refresh $px $target" >/dev/null 2>>"$work/bridge.log"
median "refresh, the loans table changed" "$work/refresh-loans.json"
hyperfine -N --runs "$runs" --prepare "bash -c 'touch $px/*.DB'" --export-json "$work/refresh-all.json" \
  "$build/webmuno refresh $px $target" >/dev/null 2>>"$work/bridge.log"
median "refresh, every table changed" "$work/refresh-all.json"
