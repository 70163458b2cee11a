#!/usr/bin/python3
"""Next-year orders through the real web_muno.cgi.

- Teachers ordering at the same moment: 20 posts, half from the summer order page and
  half from the title list's receipt, run as 20 processes at once against one depot,
  leave 20 next-year orders with 20 distinct order numbers following the highest one.
- The marker file holdfremtid_fag.txt in the table directory makes the teacher's order
  list join next year's classes by subject as well as by name."""
import argparse
import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest

CGI = None
TOOL = None
TEACHERS = 20


def make_depot(tmp, setup):
    depot = os.path.join(tmp, "depot")
    subprocess.run([TOOL, "init", depot], check=True, stdout=subprocess.DEVNULL)
    con = sqlite3.connect(os.path.join(depot, "depot.sqlite"))
    con.execute("INSERT INTO webparam (lectiokode, farve, startfarve, Bestil) VALUES ('kode', 'E0E0E0', 'C0FFFF', 1)")
    con.execute("INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('s.jpg', 'sommerbestilling', 1)")
    con.execute("INSERT INTO bog2 (bognummer, titel, fag, antal, total) VALUES (42, 'Fysik B', 'Fysik', 0, 900)")
    con.execute("INSERT INTO fag2 (navn, forkortelse) VALUES ('Fysik', 'FY')")
    setup(con)
    con.commit()
    con.close()
    site = os.path.join(tmp, "site")
    os.makedirs(site)
    with open(os.path.join(site, "web_muno.ini"), "wb") as f:
        f.write(depot.encode() + b"\r\n")
    return depot, site


def start(depot, site, path, body, query=""):
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "SERVER_PROTOCOL": "HTTP/1.1",
           "REQUEST_METHOD": "POST", "SCRIPT_NAME": "/cgi-bin/web_muno.cgi", "PATH_INFO": path,
           "QUERY_STRING": query, "HTTP_HOST": "localhost", "WINMUNO_PATH": depot,
           "CONTENT_TYPE": "application/x-www-form-urlencoded", "CONTENT_LENGTH": str(len(body))}
    out = tempfile.TemporaryFile()
    err = tempfile.TemporaryFile()
    p = subprocess.Popen([CGI], stdin=subprocess.PIPE, stdout=out, stderr=err, env=env, cwd=site)
    return p, body, out, err


def finish(started):
    answers = []
    for p, _, out, err in started:
        p.wait(timeout=120)
        out.seek(0)
        err.seek(0)
        answers.append((p.returncode, out.read(), err.read().decode(errors="replace")))
        out.close()
        err.close()
    return answers


def post(depot, site, path, body):
    started = start(depot, site, path, body)
    started[0].stdin.write(body)
    started[0].stdin.close()
    return finish([started])[0]


def order_body(i):
    if i % 2 == 0:  # the summer order page
        return ("Laerer=T%02d&masterpassword=&password=pw%d&Hold=%dx&titel=Bognummer%%3D42"
                "&valgt=42+%%3A+Fysik+B&opret=Opret+ny+bestilling" % (i, i, i)).encode()
    return ("laerkode=T%02d&42=%dx" % (i, i)).encode()  # the title list's receipt


def order_path(i):
    return "/sommerbestilling" if i % 2 == 0 else "/lav_sommerbestil"


class ConcurrentSummerOrdersTest(unittest.TestCase):
    def test_twenty_teachers_at_once(self):
        def setup(con):
            # An older order holds number 7; the new ones follow it.
            con.execute("INSERT INTO holdfremtid (holdnavn, lærer, antal, fag) VALUES ('old', 'XX', 5, 'FY')")
            con.execute("INSERT INTO holdmidl (resnr, holdnavn, bognummer, fag) VALUES (7, 'old', 42, 'FY')")
            for i in range(TEACHERS):
                con.execute("INSERT INTO lptabel (laerer, kode) VALUES (?, ?)", ("T%02d" % i, "pw%d" % i))
                con.execute("INSERT INTO holdfremtid (holdnavn, lærer, antal, fag) VALUES (?, ?, ?, 'FY')",
                            ("%dx" % i, "T%02d" % i, 20 + i))

        with tempfile.TemporaryDirectory() as tmp:
            depot, site = make_depot(tmp, setup)
            # Every process starts and waits for its body; then all bodies go out together.
            started = [start(depot, site, order_path(i), order_body(i)) for i in range(TEACHERS)]
            for p, body, _, _ in started:
                p.stdin.write(body)
            for p, _, _, _ in started:
                p.stdin.close()
            for i, (code, out, err) in enumerate(finish(started)):
                self.assertEqual(code, 0, err)
                self.assertTrue(out.startswith(b"Status: 200 OK\r\n"), out[:300])
                if i % 2 == 0:
                    self.assertIn(b"du har lavet</h2>", out)
                    self.assertNotIn(b'<script language="javascript">alert(', out)

            con = sqlite3.connect(os.path.join(depot, "depot.sqlite"))
            rows = con.execute("SELECT resnr, holdnavn, fag FROM holdmidl WHERE holdnavn <> 'old'").fetchall()
            con.close()
            self.assertEqual(sorted(r[1] for r in rows), sorted("%dx" % i for i in range(TEACHERS)))
            self.assertEqual(sorted(r[0] for r in rows), list(range(8, 8 + TEACHERS)))
            self.assertTrue(all(r[2] == "FY" for r in rows))


class ClassBySubjectMarkerTest(unittest.TestCase):
    BODY = b"Laerer=AB&masterpassword=&password=pw&Hold=&titel="

    def test_marker_file_joins_by_subject(self):
        def setup(con):
            con.execute("INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'pw')")
            con.execute("INSERT INTO holdfremtid (holdnavn, lærer, antal, fag) VALUES ('3a', 'AB', 25, 'DA')")
            con.execute("INSERT INTO holdmidl (resnr, holdnavn, bognummer, fag) VALUES (1, '3a', 42, 'DA')")
            con.execute("INSERT INTO holdmidl (resnr, holdnavn, bognummer, fag) VALUES (2, '3a', 42, 'FY')")

        with tempfile.TemporaryDirectory() as tmp:
            depot, site = make_depot(tmp, setup)
            code, out, err = post(depot, site, "/sommerbestilling", self.BODY)
            self.assertEqual(code, 0, err)
            self.assertIn(b'name="resnr" value="1"', out)
            self.assertIn(b'name="resnr" value="2"', out)

            open(os.path.join(depot, "holdfremtid_fag.txt"), "w").close()
            code, out, err = post(depot, site, "/sommerbestilling", self.BODY)
            self.assertEqual(code, 0, err)
            self.assertIn(b'name="resnr" value="1"', out)
            self.assertNotIn(b'name="resnr" value="2"', out)

            # The order outside the list is not the teacher's to delete.
            code, out, err = post(depot, site, "/sommerbestilling", self.BODY + b"&resnr=2&Delete=Slet")
            self.assertEqual(code, 0, err)
            self.assertIn("Du har ikke valgt en post, der skal slettes".encode("cp1252"), out)
            con = sqlite3.connect(os.path.join(depot, "depot.sqlite"))
            self.assertEqual(con.execute("SELECT count(*) FROM holdmidl").fetchone()[0], 2)
            con.close()


def main():
    global CGI, TOOL
    ap = argparse.ArgumentParser()
    ap.add_argument("--cgi", required=True)
    ap.add_argument("--tool", required=True)
    args, rest = ap.parse_known_args()
    CGI, TOOL = os.path.abspath(args.cgi), os.path.abspath(args.tool)
    unittest.main(argv=[sys.argv[0]] + rest)


if __name__ == "__main__":
    main()
