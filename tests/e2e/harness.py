"""Shared pieces of the scripted end-to-end tests (tests/e2e/test_*.py).

Every script is run by ctest as `python3 test_NAME.py --cgi PROGRAM --tool WEBMUNO`:

    import harness
    ...
    if __name__ == "__main__":
        harness.main()              # unittest scripts: parses the two paths, runs the tests
        args = harness.parse_args()  # scripts with their own main()

parse_args() keeps the absolute paths of the two binaries in harness.CGI and harness.TOOL,
which the rest of this module uses, and the engine of the depots in harness.ENGINE:
`--engine postgresql` makes every Depot on the test run's PostgreSQL cluster (one fresh
database each, see pg_database) instead of in a SQLite file; the checks stay the same.

    depot = harness.Depot(tmp, FIXTURE)      # `webmuno init` + SQL, a site folder with web_muno.ini
    r = depot.run("/bestilling", body)       # one request: r.code, r.out, r.err, r.status, r.headers, r.body
    depot.rows("SELECT ...")                 # rows read back from the depot
    harness.post_all_at_once(depot, [(path, body), ...])   # many requests reaching the depot together
    with harness.http_server(Handler) as server: ...        # a local HTTP server on loopback

Nothing here asserts: each test keeps its own checks.
"""
import argparse
import contextlib
import http.server
import itertools
import json
import os
import secrets
import shutil
import socket
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import unittest

CGI = None
TOOL = None
ENGINE = "sqlite"
SCRIPT_NAME = "/cgi-bin/web_muno.cgi"


def parse_args(known=False):
    """Reads --cgi, --tool and --engine; with known=True returns (args, the other arguments)
    for unittest."""
    global CGI, TOOL, ENGINE
    ap = argparse.ArgumentParser()
    ap.add_argument("--cgi", required=True)
    ap.add_argument("--tool", required=True)
    ap.add_argument("--engine", choices=["sqlite", "postgresql"], default="sqlite")
    args, rest = ap.parse_known_args() if known else (ap.parse_args(), [])
    args.cgi, args.tool = os.path.abspath(args.cgi), os.path.abspath(args.tool)
    CGI, TOOL, ENGINE = args.cgi, args.tool, args.engine
    return (args, rest) if known else args


def main():
    """The entry point of a unittest script."""
    _, rest = parse_args(known=True)
    unittest.main(argv=[sys.argv[0]] + rest)


def report(failures, passed):
    """The end of a script that gathers failed checks: lists them and exits 1, or prints passed."""
    if failures:
        print("FAILED:\n  " + "\n  ".join(failures))
        sys.exit(1)
    print(passed)


# ---------------------------------------------------------------- responses

def split_cgi(raw):
    """The program's own output -> (status code, {lower-case name: value}, body bytes)."""
    head, _, body = raw.partition(b"\r\n\r\n")
    headers = {}
    for line in head.split(b"\r\n"):
        name, _, value = line.partition(b":")
        headers[name.strip().lower().decode("latin-1")] = value.strip().decode("latin-1")
    status = headers.get("status", "0").split()
    return int(status[0]) if status else 0, headers, body


class Response:
    """One run of the program: exit code, raw stdout, stderr text, seconds taken, and the
    stdout split into status code, headers and body."""

    def __init__(self, code, out, err, elapsed=0.0):
        self.code, self.out, self.err, self.elapsed = code, out, err, elapsed
        self.status, self.headers, self.body = split_cgi(out)

    def text(self):
        """The body as the pages write it (Windows-1252)."""
        return self.body.decode("cp1252")


# ---------------------------------------------------------------- the program

def cgi_env(depot_dir, path, body=None, query=None, faketime=None, extra=None):
    """The CGI variables of one request: GET, or a form POST when there is a body. With a
    fixed clock the zone is Copenhagen and file times are left alone. A value of None in
    extra removes that variable."""
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "SERVER_PROTOCOL": "HTTP/1.1",
           "REQUEST_METHOD": "GET", "SCRIPT_NAME": SCRIPT_NAME, "PATH_INFO": path, "HTTP_HOST": "localhost",
           "WINMUNO_PATH": depot_dir}
    if query is not None:
        env["QUERY_STRING"] = query
    if body is not None:
        env.update({"REQUEST_METHOD": "POST", "CONTENT_TYPE": "application/x-www-form-urlencoded",
                    "CONTENT_LENGTH": str(len(body))})
    if faketime is not None:
        env.update({"TZ": "Europe/Copenhagen", "NO_FAKE_STAT": "1"})
    elif "TZ" in os.environ:
        env["TZ"] = os.environ["TZ"]
    for k, v in (extra or {}).items():
        if v is None:
            env.pop(k, None)
        else:
            env[k] = v
    return env


def command(faketime=None, freeze=False):
    """The program, under faketime when a clock is given (frozen, or starting at that moment)."""
    if faketime is None:
        return [CGI]
    return ["faketime", "-f", faketime, CGI] if freeze else ["faketime", faketime, CGI]


def run_cgi(env, cwd, body=None, faketime=None, freeze=False, timeout=60):
    """Runs the program once with this environment in the folder cwd."""
    started = time.monotonic()
    p = subprocess.run(command(faketime, freeze), input=body or b"", env=env, cwd=cwd, capture_output=True,
                       timeout=timeout)
    return Response(p.returncode, p.stdout, p.stderr.decode(errors="replace"), time.monotonic() - started)


class Pending:
    """A started run that waits for its body on stdin (see post_all_at_once)."""

    def __init__(self, env, cwd, body, faketime=None):
        self.body = body
        self.out, self.err = tempfile.TemporaryFile(), tempfile.TemporaryFile()
        self.proc = subprocess.Popen(command(faketime), stdin=subprocess.PIPE, stdout=self.out, stderr=self.err,
                                     env=env, cwd=cwd)

    def finish(self, timeout=120):
        self.proc.wait(timeout=timeout)
        self.out.seek(0)
        self.err.seek(0)
        r = Response(self.proc.returncode, self.out.read(), self.err.read().decode(errors="replace"))
        self.out.close()
        self.err.close()
        return r


def post_all_at_once(depot, requests, **options):
    """Starts one process per (path, body) and lets each wait for its body; then all bodies
    go out together, so the requests reach the depot at the same moment. The responses come
    back in the order of the requests. options go to Depot.env."""
    started = [Pending(depot.env(path, body, **options), depot.site, body, options.get("faketime"))
               for path, body in requests]
    for s in started:
        s.proc.stdin.write(s.body)
    for s in started:
        s.proc.stdin.close()
    return [s.finish() for s in started]


def teachers_at_once(test, depot, requests, rows_sql, first_number, want_rows, answer_check=None):
    """The case every page that numbers what teachers create must pass: the requests, one
    per teacher, reach the depot at the same moment (post_all_at_once); every program ends
    cleanly with a 200 page (answer_check(i, response) checks the page's own text), and the
    rows of rows_sql, each its number first, carry one number apiece counting on from
    first_number and otherwise equal want_rows: no write lost, doubled or mixed with
    another's; and each request's write is recorded once in the audit table. Returns the
    responses."""
    recorded = depot.value("SELECT count(*) FROM webaudit WHERE handling = 'skrevet'")
    answers = post_all_at_once(depot, requests)
    for i, r in enumerate(answers):
        test.assertEqual(r.code, 0, r.err)
        test.assertTrue(r.out.startswith(b"Status: 200 OK\r\n"), r.out[:300])
        if answer_check:
            answer_check(i, r)
    test.assertEqual(depot.value("SELECT count(*) FROM webaudit WHERE handling = 'skrevet'"),
                     recorded + len(requests))
    rows = depot.rows(rows_sql)
    test.assertEqual(sorted(r[0] for r in rows), list(range(first_number, first_number + len(requests))))
    test.assertEqual(sorted(tuple(r[1:]) for r in rows), sorted(want_rows))
    return answers


# ---------------------------------------------------------------- PostgreSQL

def pg_cluster():
    """The test run's PostgreSQL cluster (tests/e2e/pg_cluster.py): {"conninfo", "socket",
    "port", ...}. ctest names its state file in WEBMUNO_PG_CLUSTER; without it the test
    fails: a test that needs the server never passes without one."""
    path = os.environ.get("WEBMUNO_PG_CLUSTER", "")
    try:
        with open(path) as f:
            return json.load(f)
    except (OSError, ValueError):
        raise SystemExit("no PostgreSQL cluster: WEBMUNO_PG_CLUSTER=%r names no state file; run the test "
                         "through ctest, or start one with tests/e2e/pg_cluster.py start FILE" % path)


def psql(sql, dbname="postgres", user="postgres", check=True):
    """Runs SQL with psql on the cluster; returns its unaligned output ("|" between values)."""
    c = pg_cluster()
    p = subprocess.run(["psql", "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", c["socket"],
                        "-p", str(c["port"]), "-U", user, "-d", dbname, "-c", sql],
                       capture_output=True, text=True)
    if check and p.returncode != 0:
        raise RuntimeError("psql: %s\n%s" % (sql, p.stderr))
    return p.stdout


_databases = itertools.count(1)
_made = []


def pg_database(prefix="depot", owner=None):
    """A new, empty database on the cluster, named for this process (no two tests share
    one); returns its connection string. drop_databases() removes it."""
    name = "%s_%d_%d_%s" % (prefix, os.getpid(), next(_databases), secrets.token_hex(3))
    psql('CREATE DATABASE "%s"%s' % (name, ' OWNER "%s"' % owner if owner else ""))
    _made.append(name)
    c = pg_cluster()
    return "host=%s port=%d dbname=%s user=%s" % (c["socket"], c["port"], name, owner or "postgres")


def drop_databases():
    """Drops the databases this process made so far: a test that makes many (a database
    per golden case) keeps the cluster's folder small."""
    # One statement each: psql runs several given at once in one transaction, where
    # DROP DATABASE may not run.
    while _made:
        psql('DROP DATABASE IF EXISTS "%s" WITH (FORCE)' % _made.pop())


def copy_depot(source, target, force=False):
    """`webmuno copy SOURCE TARGET`: a depot moved between a folder and a connection string."""
    subprocess.run([TOOL, "copy", source, target] + (["--force"] if force else []), check=True,
                   stdout=subprocess.DEVNULL)


# ---------------------------------------------------------------- the depot

class Depot:
    """A depot made with `webmuno init` (or `webmuno import PARADOX` when a directory of
    Paradox tables is given) in tmp/depot, with sql applied, and the program's folder
    tmp/site holding a web_muno.ini that names the depot (none with ini=False).

    With harness.ENGINE "postgresql" the depot made so is copied into a new database on the
    cluster (`webmuno copy`) and web_muno.ini names that database instead; tmp/depot stays
    the folder of WINMUNO_PATH (the log). Reads and writes of the test (rows, script) then
    go through a SQLite copy of the database, taken and put back with `webmuno copy`, so the
    checks read the same values on both engines."""

    location = None  # the connection string on PostgreSQL; else the folder (or None)

    def __init__(self, tmp, sql="", ini=True, paradox=None):
        self.tmp = tmp
        self.dir = os.path.join(tmp, "depot")
        self.site = os.path.join(tmp, "site")
        self.db = os.path.join(self.dir, "depot.sqlite")
        os.makedirs(self.site)
        made_by = ["init", self.dir] if paradox is None else ["import", paradox, self.dir]
        subprocess.run([TOOL] + made_by, check=True, stdout=subprocess.DEVNULL)
        self.location = self.dir
        if sql:
            self.script(sql)
        if ENGINE == "postgresql":
            self.location = pg_database()
            copy_depot(self.dir, self.location)
            # The folder keeps the files beside the depot (the log) but no SQLite depot a
            # wrong turn of the program could fall back to; reads go through a copy.
            for name in ("depot.sqlite", "depot.sqlite-wal", "depot.sqlite-shm"):
                if os.path.exists(os.path.join(self.dir, name)):
                    os.remove(os.path.join(self.dir, name))
            self.db = os.path.join(tmp, "readback", "depot.sqlite")
        if ini:
            self.write_ini(self.location.encode() + b"\r\n")

    def write_ini(self, data):
        with open(os.path.join(self.site, "web_muno.ini"), "wb") as f:
            f.write(data)

    def _sqlite(self, write):
        """A connection to the depot's SQLite file (for PostgreSQL: a fresh copy of it);
        returns (connection, done), where done() ends it and, after a write to a copy,
        puts the copy back."""
        if self.location is None or self.location == self.dir:
            con = sqlite3.connect(self.db)
            return con, con.close
        folder = os.path.dirname(self.db)
        shutil.rmtree(folder, ignore_errors=True)
        copy_depot(self.location, folder)
        con = sqlite3.connect(self.db)

        def done():
            con.close()
            if write:
                copy_depot(folder, self.location, force=True)
        return con, done

    def script(self, sql):
        """Runs several SQL statements; a test depot need not be flushed to disk after each."""
        con, done = self._sqlite(write=True)
        con.execute("PRAGMA synchronous = OFF")
        con.executescript(sql)
        con.commit()
        done()

    def rows(self, sql, *params):
        """Runs one SQL statement (committed) and returns its rows."""
        writes = not sql.lstrip().lower().startswith(("select", "pragma"))
        con, done = self._sqlite(write=writes)
        rows = con.execute(sql, params).fetchall()
        con.commit()
        done()
        return rows

    def value(self, sql, *params):
        """The first value of the first row."""
        return self.rows(sql, *params)[0][0]

    def env(self, path, body=None, query=None, faketime=None, extra=None):
        return cgi_env(self.dir, path, body, query, faketime, extra)

    def run(self, path, body=None, query=None, faketime=None, freeze=False, extra=None, timeout=60):
        """One request: a form POST when there is a body (bytes), else a GET."""
        return run_cgi(self.env(path, body, query, faketime, extra), self.site, body, faketime, freeze, timeout)


# ---------------------------------------------------------------- the network

def free_port():
    """A loopback port nobody listens on (at the moment of asking)."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def silent_listener(backlog=16):
    """A loopback socket that takes connections and never answers; close it when done."""
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    s.listen(backlog)
    return s


def start_http_server(handler):
    """A threading HTTP server on a free loopback port, serving in the background; its
    address is server.host ("127.0.0.1:PORT"). Stop it with server.shutdown()."""
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.host = "127.0.0.1:%d" % server.server_address[1]
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


@contextlib.contextmanager
def http_server(handler):
    """start_http_server for a with-block: shut down and closed at its end."""
    server = start_http_server(handler)
    try:
        yield server
    finally:
        server.shutdown()
        server.server_close()
