#!/usr/bin/python3
"""`webmuno site` lays out a school's site for the web server's user: the depot and the
folders the program writes to belong to that user, nothing else is writable by it, and the
program run as that user orders, lists signatures and keeps smtp.ini to itself."""
import os
import pwd
import sqlite3
import stat
import subprocess
import sys
import tempfile
import urllib.parse

import harness
from test_lighttpd import depot_facts

USER = "www-data"


def as_user(cgi_bin, depot, path, query="", body=None):
    """One request to the program of the site, run as the web server's user from its folder."""
    env = harness.cgi_env(depot, path, body=body, query=query)
    env["PATH"] = "/usr/bin:/bin"
    out = subprocess.run(["setpriv", "--reuid=" + USER, "--regid=" + USER, "--init-groups",
                          os.path.join(cgi_bin, "web_muno.cgi")],
                         cwd=cgi_bin, env=env, input=body or b"", capture_output=True, timeout=60).stdout
    return harness.split_cgi(out)


def writable_by(path, user):
    st = os.lstat(path)
    if stat.S_ISLNK(st.st_mode):
        return False
    pw = pwd.getpwnam(user)
    groups = {pw.pw_gid} | {g.gr_gid for g in __import__("grp").getgrall() if user in g.gr_mem}
    if st.st_uid == pw.pw_uid:
        return bool(st.st_mode & stat.S_IWUSR)
    if st.st_gid in groups:
        return bool(st.st_mode & stat.S_IWGRP)
    return bool(st.st_mode & stat.S_IWOTH)


def main():
    args = harness.parse_args()
    if os.geteuid() != 0:
        print("skipped: laying out a site for another user needs root")
        return
    failures = []

    def check(cond, what):
        if not cond:
            failures.append(what)

    web = pwd.getpwnam(USER)
    tmp = tempfile.mkdtemp(prefix="webmuno-site-")
    os.chmod(tmp, 0o755)
    depot, root = os.path.join(tmp, "depot"), os.path.join(tmp, "site")
    cgi_bin = os.path.join(root, "cgi-bin")
    subprocess.run([args.tool, "demo", depot], check=True, capture_output=True)
    site = lambda *extra: subprocess.run([args.tool, "site", depot, root, "--cgi", args.cgi, *extra],
                                         capture_output=True, text=True)
    r = site()
    check(r.returncode == 0, "webmuno site failed: " + r.stderr)

    # Owners and modes: the web server's user owns what the program writes, root the rest.
    expected = [
        (depot, USER, 0o750), (os.path.join(depot, "depot.sqlite"), USER, 0o640),
        (root, "root", 0o755), (cgi_bin, "root", 0o755), (os.path.join(cgi_bin, "web_muno.cgi"), "root", 0o755),
        (os.path.join(cgi_bin, "web_muno.ini"), "root", 0o644),
        (os.path.join(cgi_bin, "web_muno_images"), USER, 0o755),
        (os.path.join(cgi_bin, "elevbilleder"), USER, 0o755),
        (os.path.join(cgi_bin, "underskrifter"), USER, 0o755),
    ] + [(os.path.join(root, p), "root", 0o644) for p in ("munologo.jpg", "munobmp47.jpg", "info.gif", "doc.gif",
                                                           "book.bmp")]
    for path, owner, mode in expected:
        st = os.stat(path)
        got = (pwd.getpwuid(st.st_uid).pw_name, stat.S_IMODE(st.st_mode))
        check(got == (owner, mode), "%s: %s %o, want %s %o" % (path, got[0], got[1], owner, mode))
    allowed = {depot, os.path.join(depot, "depot.sqlite")} | {
        os.path.join(cgi_bin, d) for d in ("web_muno_images", "elevbilleder", "underskrifter")}
    for top in (depot, root):
        for folder, dirs, files in os.walk(top):
            for p in [folder] + [os.path.join(folder, f) for f in files]:
                if writable_by(p, USER) and p not in allowed and not p.startswith(os.path.join(depot, "web_muno_images")):
                    check(False, "%s is writable by %s but need not be" % (p, USER))
    for picture in ("knap_bestilling.jpg", "WebMUNO farvekode.jpg"):
        check(os.path.exists(os.path.join(cgi_bin, "web_muno_images", picture)),
              "the start page's picture %s is not in the program's folder" % picture)

    # The program as the web server's user: an order is written, a signature list makes its folder.
    teacher, password, team, book, _ = depot_facts(depot)
    order = urllib.parse.urlencode([("Laerer", teacher), ("password", password), ("masterpassword", ""),
                                    ("Hold", team), ("titel", ""), ("valgt", "%d : (x" % book),
                                    ("Kommentar", "som www-data"), ("datobestil", ""), ("opret", "Bestil nu")],
                                   encoding="cp1252").encode()
    status, _, page = as_user(cgi_bin, depot, "/bestilling", body=order)
    check(status == 200 and b"som www-data" in page, "the order as %s fails: %r" % (USER, page[:300]))
    con = sqlite3.connect(os.path.join(depot, "depot.sqlite"))
    stored = con.execute("select count(*) from webbestil where holdnavn = ? and bognummer = ?", (team, book)).fetchone()[0]
    con.close()
    check(stored == 1, "the order is not stored (%d rows)" % stored)
    status, _, page = as_user(cgi_bin, depot, "/underskriftliste", "Hold=%s&Retur=sommer&Titel=x" % team)
    check(status == 200 and b"Underskriftliste" in page, "the signature list as %s fails: %r" % (USER, page[:300]))
    check(os.path.isdir(os.path.join(cgi_bin, "underskrifter", "sommer")), "the occasion's folder is not made")
    # The depot's write-ahead log and its index stay beside it between requests.
    left = sorted(set(os.listdir(depot)) - {"depot.sqlite-wal", "depot.sqlite-shm"})
    check(left == ["depot.sqlite", "web_muno_images"], "left in the depot folder by the requests: %s" % left)

    # smtp.ini: readable by the web server's group only; one it cannot read offers no SMS.
    smtp = os.path.join(cgi_bin, "smtp.ini")
    with open(smtp, "w") as f:
        f.write("127.0.0.1\r\nuser\r\nhemmelig\r\n")
    os.chmod(smtp, 0o666)
    check(site().returncode == 0, "webmuno site fails with smtp.ini")
    st = os.stat(smtp)
    check((st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)) == (0, web.pw_gid, 0o640),
          "smtp.ini is %d:%d %o, want root:%s 640" % (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode), USER))
    code = urllib.parse.urlencode([("Bognummer", "SMS"), ("Laerer", password)]).encode()
    _, _, page = as_user(cgi_bin, depot, "/smsindgang", body=code)
    check(b"Opbyg SMS" in page, "a readable smtp.ini offers no SMS")
    os.chmod(smtp, 0o600)
    status, _, page = as_user(cgi_bin, depot, "/smsindgang", body=code)
    check(status == 200 and b"Opbyg SMS" not in page, "an smtp.ini %s cannot read still offers SMS" % USER)
    os.remove(smtp)

    # A school's web_muno.ini with a signature prefix is kept; its folder becomes writable.
    with open(os.path.join(cgi_bin, "web_muno.ini"), "wb") as f:
        f.write(depot.encode() + b"&skole\n1500\n")
    check(site().returncode == 0, "webmuno site fails with a school's ini")
    check(open(os.path.join(cgi_bin, "web_muno.ini"), "rb").read().startswith(depot.encode() + b"&skole"),
          "the school's web_muno.ini is replaced")
    check(writable_by(os.path.join(cgi_bin, "skole", "underskrifter"), USER), "the prefixed signature folder is not writable")
    status, _, page = as_user(cgi_bin, depot, "/underskriftliste", "Hold=%s&Retur=vinter&Titel=x" % team)
    check(status == 200 and os.path.isdir(os.path.join(cgi_bin, "skole", "underskrifter", "vinter")),
          "the prefixed signature list as %s fails: %r" % (USER, page[:300]))

    # A school on PostgreSQL: its ini (with the database password) is kept, readable by the
    # web server's group only, and no SQLite depot is made in the folder of its files.
    pg_root, pg_files = os.path.join(tmp, "pg-site"), os.path.join(tmp, "pg-files")
    pg_ini = os.path.join(pg_root, "cgi-bin", "web_muno.ini")
    os.makedirs(os.path.dirname(pg_ini))
    with open(pg_ini, "wb") as f:
        f.write(b"host=/run/postgresql dbname=skole user=skole password=hemmelig\r\n1500\r\n")
    r = subprocess.run([args.tool, "site", pg_files, pg_root, "--cgi", args.cgi], capture_output=True, text=True)
    check(r.returncode == 0, "webmuno site fails for a school on PostgreSQL: " + r.stderr)
    check("hemmelig" not in r.stdout + r.stderr, "webmuno site shows the database password: " + r.stdout)
    st = os.stat(pg_ini)
    check((st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)) == (0, web.pw_gid, 0o640),
          "an ini with a connection string is %d:%d %o, want root:%s 640"
          % (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode), USER))
    check(not os.path.exists(os.path.join(pg_files, "depot.sqlite")), "a SQLite depot is made for a school on PostgreSQL")
    status, _, page = as_user(os.path.dirname(pg_ini), pg_files, "/status")
    check(b"web_muno.ini" not in page, "%s cannot read the ini of a school on PostgreSQL: %r" % (USER, page[:300]))

    # Refused: a depot inside the document root, a user the machine lacks.
    for extra_args, what in (([os.path.join(root, "depot"), root], "a depot inside the document root"),
                             ([depot, root, "--user", "nobody-here"], "an unknown user")):
        r = subprocess.run([args.tool, "site", *extra_args, "--cgi", args.cgi], capture_output=True, text=True)
        check(r.returncode == 1 and r.stderr.strip(), "%s is not refused: %r" % (what, r.stderr))
    check(not os.path.exists(os.path.join(root, "depot")), "a refused depot is made anyway")

    if failures:
        print("site kept in " + tmp)
    else:
        subprocess.run(["rm", "-rf", tmp])
    harness.report(failures, "site: all checks passed")


if __name__ == "__main__":
    main()
