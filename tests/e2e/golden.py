#!/usr/bin/python3
"""Golden whole-response tests: run the real web_muno.cgi on a fixture depot and compare
its stdout byte for byte with the stored answer.

A group is a folder tests/golden/<group>/ holding:
  fixture.sql        SQL applied to a fresh depot made with `webmuno init` (optional)
  web_muno.ini       the ini beside the program; "@DEPOT@" is replaced by the depot's
                     folder (optional; default: a one-line ini naming the depot folder)
  <case>.env         CGI variables, KEY=VALUE per line; "#" starts a comment line.
                     FAKETIME=... sets the clock (default 2026-05-01 10:00:00);
                     NO_INI=1 runs without web_muno.ini; NO_DEPOT=1 without a depot.
  <case>.body        request body (optional; makes the request a form POST)
  <case>.sql         SQL applied before this case only (optional)
  <case>.site/       files copied beside the program for this case only (optional)
  <case>.out         the expected stdout bytes
  <case>.check       SQL run after the request (optional); its rows, one per line with
  <case>.check.out   "|" between values, must equal this file (stored data is part of the answer)
Temporary paths in the output are written as @TMP@, and the signature of a hand-over
credential (signed with the depot's own random secret) as @SIGNATURE@.

UPDATE_GOLDEN=1 rewrites the .out and .check.out files for review instead of comparing.

--engine postgresql runs the same cases on a depot in PostgreSQL (the test run's cluster,
see pg_cluster.py): the case's depot is made on SQLite as above, copied into a fresh
database with `webmuno copy`, and "@DEPOT@" names that database; the .check SQL reads a
SQLite copy taken back from it (its rows compared in any order: a table in PostgreSQL
keeps no row order of its own). The expected bytes are the same files: both engines must
give every case the same answer. The one allowed difference is in what a .check reads of
the schema: a column type PostgreSQL has no word for (the CHAR(10) a page adds to an old
table is text there, and reads back as TEXT) goes in <case>.check.out.postgresql, which
then stands for <case>.check.out on PostgreSQL. Cases without a depot (NO_DEPOT) keep the folder; cases
without web_muno.ini (NO_INI) get the connection string in WINMUNO_PATH.

With --fastcgi the cases of every group under the folder given (tests/golden) run through
the persistent mode instead: one long-running web_muno.cgi per fixed "today" (faketime
fixes the clock of a whole process), started as a FastCGI process manager starts it, and
every case a request of its own with its own variables, depot and program folder (the
request's SCRIPT_FILENAME names the program in the case's folder). The cases go in a
shuffled order (--seed), so that teachers, depots, settings and pages of different groups
follow one another in the same process; each answer must be the same bytes as in CGI mode.
"""
import argparse
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time
import datetime
import random

import fastcgi_client

import harness

DEFAULT_TIME = "2026-05-01 10:00:00"


def read_env(path):
    env = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            k, _, v = line.partition("=")
            env[k] = v
    return env


def make_case_depot(tool, group, case, depot, blank=None):
    """The case's depot: `webmuno init` (or a copy of the blank depot made by it), then
    the group's fixture.sql and the case's own .sql."""
    if blank:
        shutil.copytree(blank, depot)
    else:
        subprocess.run([tool, "init", depot], check=True, stdout=subprocess.DEVNULL)
    apply_sql(depot, os.path.join(group, "fixture.sql"))
    apply_sql(depot, os.path.join(group, case + ".sql"))


def make_case_site(group, case, site, depot, ini=True):
    """The program's folder of the case: its .site files and, with ini, web_muno.ini (the
    group's, with "@DEPOT@" replaced, or one line naming the depot)."""
    os.makedirs(site, exist_ok=True)
    site_files = os.path.join(group, case + ".site")
    if os.path.isdir(site_files):
        shutil.copytree(site_files, site, dirs_exist_ok=True)
    if not ini:
        return
    ini_path = os.path.join(group, "web_muno.ini")
    if os.path.exists(ini_path):
        with open(ini_path, "rb") as f:
            text = f.read().replace(b"@DEPOT@", depot.encode())
    else:
        text = depot.encode() + b"\r\n"
    with open(os.path.join(site, "web_muno.ini"), "wb") as f:
        f.write(text)


PENDING_FILE = "tests/golden/pending_on_postgresql.txt"


def pending_on_postgresql(group):
    """The cases of the group that the store does not yet answer alike on PostgreSQL
    (GROUP/CASE lines of PENDING_FILE): skipped there, named in the output, and taken out
    of the file as the store catches up."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", PENDING_FILE)
    name = os.path.basename(os.path.normpath(group))
    with open(path, encoding="utf-8") as f:
        lines = [l.split("#")[0].strip() for l in f]
    return {l.split("/", 1)[1] for l in lines if l.startswith(name + "/")}


def onto_engine(depot):
    """The location of the case's depot on harness.ENGINE: the folder itself on SQLite; on
    PostgreSQL a fresh database the depot is copied into. The folder then keeps the files
    beside the depot (the log) but no SQLite depot a wrong turn could fall back to."""
    if harness.ENGINE != "postgresql":
        return depot
    location = harness.pg_database("golden")
    harness.copy_depot(depot, location)
    for name in ("depot.sqlite", "depot.sqlite-wal", "depot.sqlite-shm"):
        if os.path.exists(os.path.join(depot, name)):
            os.remove(os.path.join(depot, name))
    return location


def stored_file(location, depot, tmp):
    """A SQLite file holding what the depot at location holds now, to read with sqlite3:
    the depot's own file, or a copy taken back from PostgreSQL into tmp/readback."""
    if location == depot:
        return os.path.join(depot, "depot.sqlite")
    readback = os.path.join(tmp, "readback")
    shutil.rmtree(readback, ignore_errors=True)
    harness.copy_depot(location, readback)
    return os.path.join(readback, "depot.sqlite")


def apply_sql(depot, path):
    if os.path.exists(path):
        con = sqlite3.connect(os.path.join(depot, "depot.sqlite"))
        with open(path, encoding="utf-8") as f:
            con.executescript(f.read())
        con.commit()
        con.close()


def run_case(args, group, case, tmp, fastcgi=None):
    """Runs one case and compares its answer; fastcgi(fake, env, body, site) sends it to a
    persistent process instead of running the program, and returns (answer, ok, message)."""
    case_env = read_env(os.path.join(group, case + ".env"))
    fake = case_env.pop("FAKETIME", DEFAULT_TIME)
    no_ini = case_env.pop("NO_INI", "") == "1"
    no_depot = case_env.pop("NO_DEPOT", "") == "1"
    depot = os.path.join(tmp, "depot")
    site = os.path.join(tmp, "site")
    if not no_depot:
        make_case_depot(args.tool, group, case, depot, getattr(args, "blank", None))
        # The loans' change time and the depot files' times are "today" of the case, so
        # the pages' "Opdateret" date does not depend on when the test ran.
        con = sqlite3.connect(os.path.join(depot, "depot.sqlite"))
        try:
            con.execute("UPDATE wm_changes SET changed = ?", (fake[:19],))
            con.commit()
        except sqlite3.Error:
            pass
        con.close()
        stamp = time.mktime(datetime.datetime.strptime(fake[:19], "%Y-%m-%d %H:%M:%S").timetuple())
        for name in os.listdir(depot):
            os.utime(os.path.join(depot, name), (stamp, stamp))
    else:
        os.makedirs(depot)
    location = depot if no_depot else onto_engine(depot)
    make_case_site(group, case, site, location, ini=not no_ini)
    env = {
        "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
        "SERVER_PROTOCOL": "HTTP/1.1",
        "REQUEST_METHOD": "GET",
        "SCRIPT_NAME": "/cgi-bin/web_muno.cgi",
        "HTTP_HOST": "localhost",
        "WINMUNO_PATH": depot,
        "TZ": "Europe/Copenhagen",
        # faketime shifts file times too unless told not to; the depot's files carry
        # the fixed "today" already, and pages show the loans table's date.
        "NO_FAKE_STAT": "1",
    }
    if no_ini and location != depot:
        # Without web_muno.ini the alias names the depot: the connection string.
        env["WINMUNO_PATH"] = location
    body = b""
    body_path = os.path.join(group, case + ".body")
    if os.path.exists(body_path):
        with open(body_path, "rb") as f:
            body = f.read().rstrip(b"\n")
        env["REQUEST_METHOD"] = "POST"
        env["CONTENT_TYPE"] = "application/x-www-form-urlencoded"
        env["CONTENT_LENGTH"] = str(len(body))
    for k, v in case_env.items():
        if v == "@UNSET@":
            env.pop(k, None)
        else:
            env[k] = v
    if fastcgi:
        stdout, ran, message = fastcgi(fake, env, body, site)
    else:
        # A frozen clock: a case that runs slowly on a busy machine still writes the same times.
        cmd = ["faketime", "-f", fake, args.cgi]
        p = subprocess.run(cmd, input=body, env=env, cwd=site, capture_output=True, timeout=30)
        stdout, ran = p.stdout, p.returncode == 0
        message = f"exit code {p.returncode}\n{p.stderr.decode(errors='replace')}"
    out = stdout.replace(tmp.encode(), b"@TMP@")
    out = re.sub(rb"(WM[LE]\.[0-9]+\.[0-9a-f]+\.)[0-9a-f]{64}", rb"\1@SIGNATURE@", out)
    results = [(case + ".out", out)]
    check = os.path.join(group, case + ".check")
    if os.path.exists(check):
        con = sqlite3.connect(stored_file(location, depot, tmp))
        with open(check, encoding="utf-8") as f:
            try:
                rows = con.execute(f.read()).fetchall()
                text = "".join("|".join("" if v is None else str(v) for v in r) + "\n" for r in rows)
            except sqlite3.Error as e:  # the stored tables are not what the check reads
                text = "the check cannot run: %s\n" % e
        con.close()
        results.append((case + ".check.out", text.encode("utf-8")))
    if not ran:
        sys.stderr.write(f"{case}: {message}\n")
        return False
    ok = True
    for name, data in results:
        path = os.path.join(group, name)
        if os.environ.get("UPDATE_GOLDEN") == "1":
            with open(path, "wb") as f:
                f.write(data)
            continue
        if location != depot and os.path.exists(path + ".postgresql"):
            path += ".postgresql"
        if not os.path.exists(path):
            sys.stderr.write(f"{case}: missing {name} (run with UPDATE_GOLDEN=1 to create it)\n")
            ok = False
            continue
        with open(path, "rb") as f:
            want = f.read()
        if location != depot and name.endswith(".check.out"):
            # A table in PostgreSQL keeps no row order of its own (a changed row moves):
            # the stored rows must be the same, in whatever order the check reads them.
            want, data = b"".join(sorted(want.splitlines(True))), b"".join(sorted(data.splitlines(True)))
        if want != data:
            ok = False
            sys.stderr.write(f"{case}: {name} differs\n")
            import difflib
            a = want.decode("cp1252", errors="replace").splitlines(keepends=True)
            b = data.decode("cp1252", errors="replace").splitlines(keepends=True)
            sys.stderr.writelines(list(difflib.unified_diff(a, b, "expected", "actual"))[:80])
            sys.stderr.write("\n")
    return ok


class PersistentRunner:
    """The FastCGI processes of a run, one per fixed "today", started on first use."""

    def __init__(self, args):
        self.args = args
        self.processes = {}

    def __call__(self, fake, env, body, site):
        process = self.processes.get(fake)
        if process is None:
            process_env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "TZ": "Europe/Copenhagen",
                           "NO_FAKE_STAT": "1"}
            process = fastcgi_client.Process(self.args.cgi, env=process_env, faketime=fake)
            self.processes[fake] = process
        # The program "in" the case's folder, as the web server names the script it runs.
        link = os.path.join(site, "web_muno.cgi")
        if not os.path.exists(link):
            os.symlink(self.args.cgi, link)
        params = dict(env)
        params["SCRIPT_FILENAME"] = link
        params.pop("PATH", None)
        params.pop("NO_FAKE_STAT", None)
        try:
            answer = process.answer(params, body, timeout=30)
        except (OSError, ConnectionError) as e:
            return b"", False, f"the persistent process did not answer: {e}"
        if not process.alive():
            return answer.out, False, "the persistent process ended"
        if answer.status != 0:
            return answer.out, False, f"application status {answer.status}"
        return answer.out, True, ""

    def close(self):
        for process in self.processes.values():
            code = process.stop()
            process.close()
            if code != 0:
                raise SystemExit(f"a persistent process ended with {code} on SIGTERM")


def main_fastcgi(args):
    root = args.group
    cases = [(os.path.join(root, g), f[:-4]) for g in sorted(os.listdir(root)) if os.path.isdir(os.path.join(root, g))
             for f in sorted(os.listdir(os.path.join(root, g))) if f.endswith(".env")]
    random.Random(args.seed).shuffle(cases)
    work = tempfile.mkdtemp(prefix="golden-fcgi-")
    args.blank = os.path.join(work, "blank")
    subprocess.run([args.tool, "init", args.blank], check=True, stdout=subprocess.DEVNULL)
    runner = PersistentRunner(args)
    failed = []
    try:
        for group, case in cases:
            tmp = tempfile.mkdtemp(prefix="golden-")
            try:
                if not run_case(args, group, case, tmp, runner):
                    failed.append(os.path.basename(group) + "/" + case)
            finally:
                shutil.rmtree(tmp, ignore_errors=True)
    finally:
        runner.close()
        shutil.rmtree(work, ignore_errors=True)
    print(f"{len(cases) - len(failed)}/{len(cases)} cases pass through the persistent mode (seed {args.seed})")
    if failed:
        print("failed: " + ", ".join(failed))
        sys.exit(1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cgi", required=True)
    ap.add_argument("--tool", required=True)
    ap.add_argument("--engine", choices=["sqlite", "postgresql"], default="sqlite")
    ap.add_argument("--fastcgi", action="store_true",
                    help="every group under the folder given, through persistent processes")
    ap.add_argument("--seed", type=int, default=None, help="the shuffled order (--fastcgi; default: random)")
    ap.add_argument("group")
    ap.add_argument("cases", nargs="*")
    args = ap.parse_args()
    args.cgi = os.path.abspath(args.cgi)
    args.tool = os.path.abspath(args.tool)
    harness.CGI, harness.TOOL, harness.ENGINE = args.cgi, args.tool, args.engine
    if args.engine != "sqlite" and os.environ.get("UPDATE_GOLDEN") == "1":
        sys.exit("the expected files are written on SQLite; PostgreSQL must give the same bytes")
    if args.fastcgi:
        if os.environ.get("UPDATE_GOLDEN") == "1":
            sys.exit("the expected answers are written in CGI mode; --fastcgi only compares")
        if args.seed is None:
            args.seed = random.randrange(1 << 30)
        return main_fastcgi(args)
    group = args.group
    cases = args.cases or sorted(f[:-4] for f in os.listdir(group) if f.endswith(".env"))
    if args.engine == "postgresql":
        pending = pending_on_postgresql(group)
        if pending:
            print("not yet on PostgreSQL (%s): %s" % (PENDING_FILE, ", ".join(sorted(pending))))
        cases = [c for c in cases if c not in pending]
    failed = []
    for case in cases:
        tmp = tempfile.mkdtemp(prefix="golden-")
        try:
            if not run_case(args, group, case, tmp):
                failed.append(case)
        finally:
            shutil.rmtree(tmp, ignore_errors=True)
            harness.drop_databases()
    print(f"{len(cases) - len(failed)}/{len(cases)} cases pass in {os.path.basename(group)} on {args.engine}")
    if failed:
        print("failed: " + ", ".join(failed))
        sys.exit(1)


if __name__ == "__main__":
    main()
