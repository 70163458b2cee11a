#!/usr/bin/python3
"""Schools on one PostgreSQL server, served by one lighttpd running as www-data.

Schools A and B each have their own database on the test run's cluster, owned by their
own role that alone may connect to it; schools C and D share one database, each in a
schema of its own named by the connection string (options=-csearch_path=...), made by
`webmuno init` (C) and `webmuno copy` (D) as the school's role. Each school has its own
program folder (/a/ ... /d/) whose web_muno.ini names its depot. The depots are alike on
purpose: the same teacher initials, class, title number and student number, with
different names and codes. Then, for each school and every other one:

- read paths: each school's pages show its own title, student and teacher list only;
- write paths: an order posted to school A is stored in A's depot only; the same post
  with A's code sent to another school writes nothing there (its teacher has another code);
- the server itself keeps them apart: A's role cannot even connect to B's database, and
  C's role cannot read D's schema.
"""
import os
import pwd
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile

import harness
import test_lighttpd as served

SCHOOLS = {
    "a": {"title": "Alfabogen", "student": "Asta", "code": "alfa-kode", "comment": "fra A"},
    "b": {"title": "Betabogen", "student": "Bodil", "code": "beta-kode", "comment": "fra B"},
    "c": {"title": "Cebogen", "student": "Cecilie", "code": "ce-kode", "comment": "fra C", "schema": "init"},
    "d": {"title": "Debogen", "student": "Ditte", "code": "de-kode", "comment": "fra D", "schema": "copy"},
}


def fixture(s):
    return """
INSERT INTO webparam (lectiokode, farve, startfarve) VALUES ('kode', 'E0E0E0', 'C0FFFF');
INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('b.jpg', 'bestilling', 1);
INSERT INTO bog2 (bognummer, titel, fag, antal, total) VALUES (42, '%(title)s', 'Fysik', 0, 900);
INSERT INTO elev2 (elevnr, fornavn, efternavn, stamklasse) VALUES (1001, '%(student)s', 'Holm', '1x');
INSERT INTO ud2 (elevnummer, bognummer, uddato, afleveres) VALUES (1001, 42, '2026-01-05', '2026-06-30');
INSERT INTO lptabel (laerer, kode) VALUES ('KHJ', '%(code)s');
INSERT INTO holdfuld (hold, lærer, antal) VALUES ('1x', 'KHJ', 24);
INSERT INTO holdlaer (laerer, hold) VALUES ('KHJ', '1x');
""" % s


def order_body(code, comment):
    return served.form([("Laerer", "KHJ"), ("password", code), ("masterpassword", ""), ("Hold", "1x"),
                        ("titel", ""), ("valgt", "42 : (x"), ("Kommentar", comment), ("datobestil", ""),
                        ("opret", "Bestil nu")])


def main():
    args = harness.parse_args()
    failures = []

    def check(cond, what):
        if not cond:
            failures.append(what)
            print("FAIL:", what)

    cluster = harness.pg_cluster()
    tmp = tempfile.mkdtemp(prefix="webmuno-schools-")
    os.chmod(tmp, 0o755)
    root = os.path.join(tmp, "root")
    locations = {}
    shared = None  # the database of the schools with a schema each
    for name, school in SCHOOLS.items():
        role = "skole_%s_%d" % (name, os.getpid())
        harness.psql('CREATE ROLE "%s" LOGIN' % role)
        # The school's depot, made on SQLite and moved to its place as its own role.
        made = os.path.join(tmp, "made-" + name)
        subprocess.run([args.tool, "init", made], check=True, stdout=subprocess.DEVNULL)
        con = sqlite3.connect(os.path.join(made, "depot.sqlite"))
        con.executescript(fixture(school))
        con.commit()
        con.close()
        if "schema" not in school:
            location = harness.pg_database("skole_" + name, owner=role)
            dbname = location.split("dbname=")[1].split()[0]
            harness.psql('REVOKE CONNECT ON DATABASE "%s" FROM PUBLIC' % dbname)
            harness.copy_depot(made, location)
        else:
            if shared is None:
                shared = harness.pg_database("skoler").split("dbname=")[1].split()[0]
            dbname = shared
            harness.psql('GRANT CREATE ON DATABASE "%s" TO "%s"' % (dbname, role))
            location = "host=%s port=%d dbname=%s user=%s options=-csearch_path=%s" % (
                cluster["socket"], cluster["port"], dbname, role, role)
            if school["schema"] == "copy":
                harness.copy_depot(made, location)
            else:  # an empty depot made in its schema, filled there
                subprocess.run([args.tool, "init", location], check=True, stdout=subprocess.DEVNULL)
                harness.psql('SET search_path = "%s"; %s' % (role, fixture(school)), dbname=dbname, user=role)
            owner = harness.psql("SELECT nspowner::regrole FROM pg_namespace WHERE nspname = '%s'" % role,
                                 dbname=dbname).strip()
            check(owner == role, "school %s: its schema is owned by %r" % (name, owner))
        locations[name] = (location, role, dbname)
        folder = os.path.join(root, name)
        os.makedirs(folder)
        shutil.copy(args.cgi, os.path.join(folder, "web_muno.cgi"))
        with open(os.path.join(folder, "web_muno.ini"), "wb") as f:
            f.write(location.encode() + b"\r\n1500\r\n")

    # The server as www-data: the program's folders are the school's, read-only for it.
    port = harness.free_port()
    logs = os.path.join(tmp, "log")
    os.makedirs(logs)
    config = os.path.join(tmp, "lighttpd.conf")
    with open(config, "w") as f:
        f.write('server.modules = ( "mod_cgi", "mod_access" )\nserver.bind = "127.0.0.1"\n'
                'server.port = %d\nserver.document-root = "%s"\nserver.errorlog = "%s/error.log"\n'
                'server.breakagelog = "%s/cgi-stderr.log"\nserver.pid-file = "%s/lighttpd.pid"\n'
                '$HTTP["url"] =~ "\\.cgi" { cgi.assign = ( ".cgi" => "" ) }\n'
                '$HTTP["url"] =~ "(?i)\\.ini(/|$)" { url.access-deny = ( "" ) }\n'
                'server.http-parseopts = ( "url-invalid-utf8-reject" => "disable" )\n'
                % (port, root, logs, logs, logs))
        if os.getuid() == 0:
            f.write('server.username = "www-data"\nserver.groupname = "www-data"\n')
    if os.getuid() == 0:
        www = pwd.getpwnam("www-data")
        os.chown(logs, www.pw_uid, www.pw_gid)
    site = served.Site.__new__(served.Site)
    site.port = port
    site.server = subprocess.Popen([served.LIGHTTPD, "-D", "-f", config])
    if not served.wait_for_port(port, site.server):
        sys.exit("lighttpd did not start with " + config)
    try:
        for name, school in SCHOOLS.items():
            script = "/%s/web_muno.cgi" % name
            others = [them for other, them in SCHOOLS.items() if other != name]

            def own_only(body, key):
                return school[key].encode() in body and not any(them[key].encode() in body for them in others)
            status, _, body = site.curl(script + "/mobil?barcode=42")
            check(status == 200 and own_only(body, "title"), "school %s: the title page shows %r" % (name, body[:300]))
            status, _, body = site.curl(script + "/record?1001&Alle")
            check(status == 200 and own_only(body, "title"),
                  "school %s: the student's loans show %r" % (name, body[-600:]))
            status, _, body = site.curl(script + "/search?Alle", served.form([("Elevnr", ""), ("CPRtekst", ""),
                                                                               ("Efternavn", "Holm")]))
            check(status == 200 and own_only(body, "student"),
                  "school %s: the student search shows %r" % (name, body[-600:]))
            status, _, body = site.curl(script + "/bestilling", order_body(school["code"], school["comment"]))
            check(status == 200 and b"Oversigt over de bestillinger" in body,
                  "school %s: the order was not confirmed: %r" % (name, body[-400:]))
            # Another school's code at this school: refused, nothing written.
            for them in others:
                status, _, body = site.curl(script + "/bestilling", order_body(them["code"], "fremmed kode"))
                check(status == 200 and b"Oversigt over de bestillinger" not in body,
                      "school %s: an order with school %s's code was confirmed" % (name, them["comment"]))
        stderr_log = os.path.join(logs, "cgi-stderr.log")
        written = open(stderr_log, "rb").read() if os.path.exists(stderr_log) else b""
        check(written == b"", "the program wrote to its standard error: %r" % written[:300])
    finally:
        site.server.send_signal(signal.SIGTERM)
        site.server.wait(timeout=10)

    for name, school in SCHOOLS.items():
        location, role, dbname = locations[name]
        schema = 'SET search_path = "%s"; ' % role if "schema" in school else ""
        orders = harness.psql(schema + "SELECT laerer, holdnavn, bognummer, kommentar FROM webbestil ORDER BY resnr",
                              dbname=dbname, user=role).splitlines()
        check(orders == ["KHJ|1x|42|" + school["comment"]],
              "school %s stores the orders %r, not only its own" % (name, orders))
    # The server keeps them apart: a school's role cannot reach the other's database or schema.
    for name, other, sql in (("a", "b", "select 1"), ("b", "a", "select 1"),
                             ("c", "d", 'select count(*) from "%s".webbestil' % locations["d"][1]),
                             ("d", "c", 'select count(*) from "%s".webbestil' % locations["c"][1])):
        p = subprocess.run(["psql", "-X", "-h", cluster["socket"], "-p", str(cluster["port"]), "-U", locations[name][1],
                            "-d", locations[other][2], "-c", sql], capture_output=True, text=True)
        check(p.returncode != 0 and "permission denied" in p.stderr,
              "school %s's role reaches school %s's depot: %r" % (name, other, p.stdout + p.stderr))

    if failures:
        print("%d failure(s); the sites are kept in %s" % (len(failures), tmp))
        sys.exit(1)
    shutil.rmtree(tmp, ignore_errors=True)
    print("four schools on one server (two databases, two schemas): each sees and writes its own depot only")


if __name__ == "__main__":
    main()
