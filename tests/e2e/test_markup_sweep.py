#!/usr/bin/python3
"""Text stays text: every page shows the depot's values and the request's values as text.

The sweep replays every stored whole-response case (tests/golden/<group>/<case>.env and
.body) on its own fixture, after planting markup in every text column of the depot: each
stored text gets MARK appended (a list such as ",1a,2b," gets it after every element),
and every request value that named a stored text names the planted one instead, so that
the pages find their rows and show them. No answer may then carry the planted markup
unescaped: neither the element nor the quote-and-ampersand run, raw or half-escaped.

Config columns (the site settings, start-page buttons, pictures' paths, passwords) and
codes the pages compare with fixed words (loan status, deletion marks, dates kept as text)
keep their values: planting there changes which page is shown, not what it escapes.
The two answers that programs read rather than people (/direkte's quoted title lines and
the depot's /laesbestil export) carry the stored values as they are, and are left out.
"""
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import urllib.parse

import golden
import harness

MARK = "<script>x</script>\"'&<>"
GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "golden")
READ_BY_PROGRAMS = {"/direkte", "/laesbestil"}

# Tables whose texts are settings of the site, and columns that hold codes or dates.
SKIP_TABLES = {"webparam", "webknapper", "ftp", "kantinemenu", "wm_changes", "wm_schema", "sqlite_sequence"}
SKIP_COLUMNS = {("lptabel", "kode"), ("hold2win", "status"), ("holdmidl", "status"), ("holdmidl", "forceres"),
                ("reservation", "redigeret"), ("reservation", "uddato"), ("reservation", "hjemdato"),
                ("webbestil_elev", "slutdato"), ("elev2", "tid"), ("eannumre", "ean")}

# Markup that must never reach a page as it stands: the element, the quotes before a raw
# or escaped ampersand (an attribute value ended by the planted quote).
FAULTS = [re.compile(re.escape(s)) for s in ("<script>x", "x</script>", "\"'&<", "\"'&amp;", "'&amp;&lt;")]


def plant(value):
    if value.startswith(",") or value.endswith(","):
        return ",".join(e + MARK if e else e for e in value.split(","))
    return value + MARK


def plant_depot(db):
    """Plants MARK in every text column; returns the stored texts it changed (and their
    list elements), which requests may name."""
    con = sqlite3.connect(db)
    con.create_function("plant", 1, lambda v: plant(v) if isinstance(v, str) and v else v)
    seen = set()
    tables = [r[0] for r in con.execute("SELECT name FROM sqlite_master WHERE type='table'")]
    for t in tables:
        if t.lower() in SKIP_TABLES or t.startswith("wm_"):
            continue
        for col in con.execute('PRAGMA table_info("%s")' % t).fetchall():
            name, decl = col[1], (col[2] or "").upper()
            if decl != "TEXT" or (t.lower(), name.lower()) in SKIP_COLUMNS:
                continue
            for (v,) in con.execute('SELECT DISTINCT "%s" FROM "%s" WHERE typeof("%s")=\'text\'' % (name, t, name)):
                if v:
                    seen.add(v)
                    seen.update(e for e in v.split(",") if e)
            con.execute('UPDATE "%s" SET "%s" = plant("%s")' % (t, name, name))
    con.commit()
    con.close()
    return seen


def plant_request(text, seen):
    """Each "&"-separated piece of a query string or form body, and each side of its "=",
    that names a stored text, names the planted text instead."""
    def one(part):
        raw = urllib.parse.unquote_to_bytes(part.replace("+", " "))
        for enc in ("cp1252", "utf-8"):
            try:
                value = raw.decode(enc)
                break
            except UnicodeDecodeError:
                continue
        else:
            return part
        if value not in seen:
            return part
        return urllib.parse.quote(plant(value).encode("cp1252", errors="xmlcharrefreplace"), safe="")

    pieces = []
    for piece in text.split("&"):
        name, eq, value = piece.partition("=")
        pieces.append(one(name) + eq + one(value) if eq else one(piece))
    return "&".join(pieces)


def run_case(group, case, blank_depot, tmp):
    case_env = golden.read_env(os.path.join(group, case + ".env"))
    fake = case_env.pop("FAKETIME", golden.DEFAULT_TIME)
    if case_env.pop("NO_DEPOT", "") == "1" or case_env.pop("NO_INI", "") == "1":
        return None
    depot, site = os.path.join(tmp, "depot"), os.path.join(tmp, "site")
    golden.make_case_depot(harness.TOOL, group, case, depot, blank=blank_depot)
    golden.make_case_site(group, case, site, depot)
    seen = plant_depot(os.path.join(depot, "depot.sqlite"))
    body = None
    if os.path.exists(os.path.join(group, case + ".body")):
        with open(os.path.join(group, case + ".body"), "rb") as f:
            body = plant_request(f.read().rstrip(b"\n").decode("latin-1"), seen).encode("latin-1")
    query = case_env.pop("QUERY_STRING", None)
    if query is not None:
        query = plant_request(query, seen)
    path = case_env.pop("PATH_INFO", "/")
    if path.lower() in READ_BY_PROGRAMS:
        return None
    env = harness.cgi_env(depot, path, body, query, faketime=fake,
                          extra={k: (None if v == "@UNSET@" else v) for k, v in case_env.items()})
    r = harness.run_cgi(env, site, body, faketime=fake, freeze=True)
    return r


def main():
    harness.parse_args()
    blank = tempfile.mkdtemp(prefix="sweep-blank-")
    failures = []
    runs = 0
    try:
        subprocess.run([harness.TOOL, "init", os.path.join(blank, "depot")], check=True, stdout=subprocess.DEVNULL)
        for gname in sorted(os.listdir(GOLDEN)):
            group = os.path.join(GOLDEN, gname)
            if not os.path.isdir(group):
                continue
            for case in sorted(f[:-4] for f in os.listdir(group) if f.endswith(".env")):
                tmp = tempfile.mkdtemp(prefix="sweep-")
                try:
                    r = run_case(group, case, os.path.join(blank, "depot"), tmp)
                finally:
                    shutil.rmtree(tmp, ignore_errors=True)
                if r is None:
                    continue
                runs += 1
                where = "%s/%s" % (gname, case)
                if r.code != 0:
                    failures.append("%s: exit %d %s" % (where, r.code, r.err[-300:]))
                    continue
                if not r.headers.get("content-type", "text/html").startswith(("text/", "application/xml")):
                    continue
                text = r.body.decode("cp1252", errors="replace")
                for fault in FAULTS:
                    m = fault.search(text)
                    if m:
                        failures.append("%s: %r" % (where, text[max(0, m.start() - 80):m.end() + 20]))
                        break
    finally:
        shutil.rmtree(blank, ignore_errors=True)
    harness.report(failures, "no planted markup shown unescaped in %d answers" % runs)


if __name__ == "__main__":
    main()
