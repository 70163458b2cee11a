#!/usr/bin/python3
"""Every write the golden cases make, made again with someone else's credential, writes
nothing. Each golden case whose request changes the depot (orders, recalls, sub-groups,
reservations, loans, next-year orders, year-end codes, password changes, the depot's own
fetch and removal) is replayed on its own fixture with its credential fields

    emptied, wrong, an SQL-looking text, a colleague's stored code, left out,
    a colleague's hand-over credential, an expired hand-over credential of the teacher,

and every table of the depot (the audit record aside, which keeps the refusals) must read
back as it was. The teacher's own fresh hand-over credential must make the write, as the
typed code does. New golden write cases are attacked without anything added here."""
import hashlib
import hmac
import os
import secrets
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import datetime
import urllib.parse
import zoneinfo

import golden
import harness

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "golden")
# The record of who changed what (refusals land there) and the clock of the loans' changes.
UNCOMPARED = {"webaudit", "wm_changes"}
CREDENTIAL_FIELDS = {"password", "masterpassword", "laererkode"}
# Pages whose teacher field carries the code itself: the code names the teacher, so a
# colleague's code is that colleague acting, not an attack.
CODE_IS_THE_TEACHER = {"/bestil", "/telefon"}


def depot_rows(db):
    con = sqlite3.connect(db)
    try:
        tables = [t for (t,) in con.execute("SELECT name FROM sqlite_master WHERE type = 'table'")
                  if t not in UNCOMPARED and not t.startswith("sqlite_")]
        return {t: sorted(map(repr, con.execute('SELECT * FROM "%s"' % t))) for t in tables}
    finally:
        con.close()


def database_rows(dbname):
    """The same for a depot in a PostgreSQL database, read on the server (no copy taken
    back): each table's columns, and its rows as PostgreSQL writes a row, in sorted order."""
    c = harness.pg_cluster()
    skipped = ", ".join("'%s'" % t for t in sorted(UNCOMPARED))
    script = ("SELECT format('SELECT %%L, string_agg(x::text, E''\\n'' ORDER BY x::text) FROM %%I x', c.relname, c.relname) "
              "FROM pg_class c WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind = 'r' "
              "AND c.relname NOT IN (%s) ORDER BY c.relname \\gexec\n"
              "SELECT table_name, string_agg(column_name, ',' ORDER BY ordinal_position) FROM information_schema.columns "
              "WHERE table_schema = current_schema() GROUP BY table_name ORDER BY 1;\n" % skipped)
    p = subprocess.run(["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", c["socket"], "-p", str(c["port"]),
                        "-U", "postgres", "-d", dbname, "-f", "-"], input=script, capture_output=True, text=True)
    if p.returncode != 0:
        raise RuntimeError("psql: %s" % p.stderr)
    return p.stdout


class Case:
    def __init__(self, group, name):
        self.group, self.name = group, name
        self.env = golden.read_env(os.path.join(group, name + ".env"))
        self.clock = self.env.pop("FAKETIME", golden.DEFAULT_TIME)
        self.usable = not (self.env.pop("NO_INI", "") or self.env.pop("NO_DEPOT", ""))
        with open(os.path.join(group, name + ".body"), "rb") as f:
            self.body = f.read().rstrip(b"\n")
        self.path = self.env.get("PATH_INFO", "").lower()
        self._base = None

    def now(self):
        """The case's frozen clock as Unix time (the program runs on Danish time)."""
        local = datetime.datetime.strptime(self.clock[:19], "%Y-%m-%d %H:%M:%S")
        return local.replace(tzinfo=zoneinfo.ZoneInfo("Europe/Copenhagen")).timestamp()

    def base(self):
        """The case's depot as golden.py makes it, made once for all its attempts: (folder
        holding depot.sqlite, its rows as depot_rows or database_rows read them, on
        PostgreSQL the name of a database holding it).
        Each attempt starts from a copy of it (on PostgreSQL CREATE DATABASE ... TEMPLATE,
        a file copy on the server instead of a new schema and every row written again)."""
        if self._base is None:
            folder = tempfile.mkdtemp(prefix="credentials-base-")
            depot = os.path.join(folder, "depot")
            golden.make_case_depot(harness.TOOL, self.group, self.name, depot)
            template, rows = None, depot_rows(os.path.join(depot, "depot.sqlite"))
            if harness.ENGINE == "postgresql":
                location = harness.pg_database("template")
                harness.copy_depot(depot, location)
                template = location.split("dbname=")[1].split()[0]
                rows = database_rows(template)
            self._base = (depot, rows, template)
        return self._base

    def close(self):
        """Removes the case's depot and its database."""
        if self._base:
            shutil.rmtree(os.path.dirname(self._base[0]), ignore_errors=True)
            harness.drop_databases()
            self._base = None

    def changes(self, tmp, body, credential=None):
        """Runs the case with this body on a fresh copy of its depot (on the engine of the
        run); credential(depot) may give the value that replaces "@CREDENTIAL@" in it.
        Returns whether any table changed."""
        base, before, template = self.base()
        shutil.rmtree(tmp, ignore_errors=True)
        depot, site = os.path.join(tmp, "depot"), os.path.join(tmp, "site")
        if credential:
            body = body.replace(b"@CREDENTIAL@", urllib.parse.quote_plus(credential(base)).encode())
        if template is None:
            shutil.copytree(base, depot)
            location = depot
        else:
            # The folder keeps the files beside the depot (the log), no SQLite depot.
            os.makedirs(depot)
            name = "attempt_%d_%s" % (os.getpid(), secrets.token_hex(4))
            harness.psql('CREATE DATABASE "%s" TEMPLATE "%s"' % (name, template))
            location = "%s dbname=%s" % (harness.pg_cluster()["conninfo"], name)
        try:
            golden.make_case_site(self.group, self.name, site, location)
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "SERVER_PROTOCOL": "HTTP/1.1",
                   "REQUEST_METHOD": "POST", "SCRIPT_NAME": harness.SCRIPT_NAME, "HTTP_HOST": "localhost",
                   "WINMUNO_PATH": depot, "TZ": "Europe/Copenhagen", "NO_FAKE_STAT": "1",
                   "CONTENT_TYPE": "application/x-www-form-urlencoded", "CONTENT_LENGTH": str(len(body)),
                   "REMOTE_ADDR": "127.0.0.1"}
            env.update({k: v for k, v in self.env.items() if v != "@UNSET@"})
            p = subprocess.run(["faketime", "-f", self.clock, harness.CGI], input=body, env=env, cwd=site,
                               capture_output=True, timeout=60)
            if p.returncode != 0 or not p.stdout.startswith(b"Status: "):
                raise AssertionError("%s: no answer: %r %s" % (self.name, p.stdout[:200], p.stderr[:300]))
            return before != (depot_rows(os.path.join(depot, "depot.sqlite")) if template is None
                              else database_rows(name))
        finally:
            if template is not None:
                harness.psql('DROP DATABASE IF EXISTS "%s" WITH (FORCE)' % name)


def fields(body):
    return [tuple(x.split(b"=", 1)) if b"=" in x else (x, None) for x in body.split(b"&")]


def joined(pairs):
    return b"&".join(k if v is None else k + b"=" + v for k, v in pairs)


def hand_over(depot, teacher, expiry):
    """A hand-over credential as the program mints it, signed with the depot's secret."""
    con = sqlite3.connect(os.path.join(depot, "depot.sqlite"))
    secret = con.execute("SELECT noegle FROM webnoegle").fetchone()[0]
    con.close()
    secret = secret.encode() if isinstance(secret, str) else secret
    head = "WML.%d.%s" % (expiry, teacher.upper().encode("utf-8").hex())
    return head + "." + hmac.new(secret, head.encode(), hashlib.sha256).hexdigest()


def stored_codes_and_teachers(case):
    con = sqlite3.connect(os.path.join(case.base()[0], "depot.sqlite"))
    rows = con.execute("SELECT laerer, kode FROM lptabel").fetchall()
    con.close()
    return rows


def attack(case, tmp):
    """The failures of one golden write case."""
    pairs = fields(case.body)
    slots = [i for i, (k, v) in enumerate(pairs) if k.decode().lower() in CREDENTIAL_FIELDS and v]
    if case.path in CODE_IS_THE_TEACHER:
        slots += [i for i, (k, v) in enumerate(pairs) if k == b"Laerer"]
    if not slots:
        return ["%s %s writes without any credential field" % (case.name, case.path)]
    typed = {urllib.parse.unquote_plus(pairs[i][1].decode("cp1252")) for i in slots}
    with_slot = joined([(k, b"@CREDENTIAL@") if i in slots else (k, v) for i, (k, v) in enumerate(pairs)])
    without = joined([p for i, p in enumerate(pairs) if i not in slots])
    rows = stored_codes_and_teachers(case)
    named = [urllib.parse.unquote_plus(v.decode("cp1252")) for k, v in pairs
             if k.decode().lower() in ("laerer", "laerkode") and v]
    me = named[0] if named and case.path not in CODE_IS_THE_TEACHER else None
    colleagues = [t for t, _ in rows if t and me and t.upper() != me.upper()]
    colleague_codes = [c for t, c in rows if c and c not in typed and (not me or t.upper() != me.upper())]

    attempts = [("empty", lambda d: ""), ("wrong", lambda d: "zz9-wrong"),
                ("SQL-looking", lambda d: "' or '1'='1"), ("left out", None)]
    if case.path not in CODE_IS_THE_TEACHER and colleague_codes:
        attempts.append(("a colleague's code", lambda d: colleague_codes[0]))
    if me:
        attempts.append(("an expired hand-over", lambda d: hand_over(d, me, case.now() - 60)))
        if colleagues:
            attempts.append(("a colleague's hand-over", lambda d: hand_over(d, colleagues[0], case.now() + 3600)))
    failures = []
    for what, credential in attempts:
        body = without if credential is None else with_slot
        if case.changes(tmp, body, credential):
            failures.append("%s %s with %s: the depot changed" % (case.name, case.path, what))
    if me and not case.changes(tmp, with_slot, lambda d: hand_over(d, me, case.now() + 3600)):
        failures.append("%s %s: the teacher's own hand-over credential wrote nothing" % (case.name, case.path))
    return failures


def main():
    harness.parse_args()
    tmp = tempfile.mkdtemp(prefix="credentials-")
    failures, attacked = [], []
    try:
        for group_name in sorted(os.listdir(GOLDEN)):
            group = os.path.join(GOLDEN, group_name)
            if not os.path.isdir(group):
                continue
            for name in sorted(f[:-5] for f in os.listdir(group) if f.endswith(".body")):
                if not os.path.exists(os.path.join(group, name + ".env")):
                    continue
                case = Case(group, name)
                try:
                    if not case.usable or not case.changes(tmp, case.body):
                        continue
                    attacked.append(case.path)
                    failures += ["%s/%s" % (group_name, f) for f in attack(case, tmp)]
                finally:
                    case.close()
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    # The attack means something only while the golden cases write on the main paths.
    for path in ("/bestilling", "/reserver", "/udenkelt", "/hjemkald", "/lav_hjemkald", "/konfirmer",
                 "/konfirmer_under", "/lav_sommerbestil", "/fortryd_bestil", "/stop_bestil", "/telefon", "/bestil"):
        if path not in attacked:
            failures.append("no golden case writes through %s any more" % path)
    harness.report(failures, "%d golden write cases attacked on %d paths: nothing written without the "
                   "teacher's credential" % (len(attacked), len(set(attacked))))


if __name__ == "__main__":
    main()
