#!/usr/bin/python3
"""Many requests through lighttpd, served as www-data, several at a time: lighttpd ends the
program (SIGTERM) as soon as its answer is complete, so whatever a request does must be
done before the answer. Afterwards every order the answers confirmed is stored, the
depot folder holds the depot and its journal only (no per-request folders), the program's
folder holds nothing new, and the program wrote nothing to its standard error.

With --engine postgresql the demo depot is moved into a database of the test run's
cluster (`webmuno copy`) and web_muno.ini names it; the orders are read back from a copy.
"""
import concurrent.futures
import os
import pwd
import shutil
import sqlite3
import subprocess
import sys
import tempfile

import harness
import test_lighttpd as served

ROUNDS = 40  # each round: the status poll, the start page, a student search and an order


def main():
    args = harness.parse_args()
    failures = []

    def check(cond, what):
        if not cond:
            failures.append(what)
            print("FAIL:", what)

    tmp = tempfile.mkdtemp(prefix="webmuno-served-")
    depot = os.path.join(tmp, "demo")
    port = harness.free_port()
    config = served.lay_out(args, depot, port)
    if os.getuid() == 0:
        with open(config, "a", encoding="utf-8") as f:
            f.write('server.username = "www-data"\nserver.groupname = "www-data"\n')
        www = pwd.getpwnam("www-data")
        for root, dirs, files in os.walk(tmp):
            for name in [root] + [os.path.join(root, n) for n in dirs + files]:
                os.lchown(name, www.pw_uid, www.pw_gid)
    teacher, password, team, _, surname = served.depot_facts(depot)
    con = sqlite3.connect(os.path.join(depot, "depot.sqlite"))
    books = [row[0] for row in con.execute(
        "select bognummer from bog2 where bognummer not in (select bognummer from webbestil where holdnavn = ?) "
        "order by bognummer limit ?", (team, ROUNDS))]
    con.close()
    check(len(books) == ROUNDS, "the demo depot has %d titles to order, not %d" % (len(books), ROUNDS))
    cgi_bin = os.path.join(depot, "site", "cgi-bin")
    location = depot
    if harness.ENGINE == "postgresql":
        location = harness.pg_database("served")
        harness.copy_depot(depot, location)
        for name in ("depot.sqlite", "depot.sqlite-wal", "depot.sqlite-shm"):
            if os.path.exists(os.path.join(depot, name)):
                os.remove(os.path.join(depot, name))
        with open(os.path.join(cgi_bin, "web_muno.ini"), "wb") as f:
            f.write(location.encode() + b"\r\n1500\r\n")
    program_files = sorted(os.listdir(cgi_bin))

    site = served.Site(depot, port, config)
    try:
        script = served.SCRIPT

        def order(book):
            body = served.form([("Laerer", teacher), ("password", password), ("masterpassword", ""),
                                ("Hold", team), ("titel", ""), ("valgt", "%d : (x" % book),
                                ("Kommentar", "runde"), ("datobestil", ""), ("opret", "Bestil nu")])
            return site.curl(script + "/bestilling", body)

        jobs = []
        with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
            for book in books:
                jobs.append(("status", None, pool.submit(site.curl, script + "/status")))
                jobs.append(("start", None, pool.submit(site.curl, script + "/start")))
                jobs.append(("search", None, pool.submit(
                    site.curl, script + "/search?Alle",
                    served.form([("Elevnr", ""), ("CPRtekst", ""), ("Efternavn", surname)]))))
                jobs.append(("order", book, pool.submit(order, book)))
        answered = []
        for name, book, job in jobs:
            status, _, body = job.result()
            check(status == 200, "%s answered %d" % (name, status))
            if name == "order" and b"Oversigt over de bestillinger" in body:
                answered.append(book)
        check(len(answered) == len(books), "%d of %d orders were confirmed" % (len(answered), len(books)))
    finally:
        site.stop()

    stored_file = os.path.join(depot, "depot.sqlite")
    if location != depot:
        stored_file = os.path.join(tmp, "readback", "depot.sqlite")
        harness.copy_depot(location, os.path.dirname(stored_file))
    con = sqlite3.connect(stored_file)
    stored = {row[0] for row in con.execute("select bognummer from webbestil where holdnavn = ? and laerer = ?",
                                            (team, teacher))}
    con.close()
    lost = [b for b in answered if b not in stored]
    check(not lost, "orders confirmed to the teacher but not stored: %s" % lost)
    left = sorted(set(os.listdir(depot)) - {"depot.sqlite", "depot.sqlite-wal", "depot.sqlite-shm", "site",
                                             "web_muno_images", "log_web.txt"})
    check(not left, "requests left behind in the depot folder: %s" % left)
    check(sorted(os.listdir(cgi_bin)) == program_files,
          "requests left behind in the program's folder: %s" % sorted(set(os.listdir(cgi_bin)) - set(program_files)))
    stderr_log = os.path.join(depot, "site", "log", "cgi-stderr.log")
    written = open(stderr_log, "rb").read() if os.path.exists(stderr_log) else b""
    check(written == b"", "the program wrote to its standard error: %r" % written[:300])

    if failures:
        print("%d failure(s); the site is kept in %s" % (len(failures), tmp))
        sys.exit(1)
    shutil.rmtree(tmp, ignore_errors=True)
    print("served requests: %d requests, nothing left behind" % len(jobs))


if __name__ == "__main__":
    main()
