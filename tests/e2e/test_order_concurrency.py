#!/usr/bin/python3
"""Teachers ordering at the same moment: 20 order posts for 20 different classes, run as
20 processes of the real web_muno.cgi at once against one depot, leave 20 web orders with
20 distinct order numbers and 20 class-loan rows. Run again for the same classes, the same
posts write nothing more (one order per class and book)."""
import argparse
import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest

CGI = None
TOOL = None
CLASSES = 20


def make_depot(tmp):
    depot = os.path.join(tmp, "depot")
    subprocess.run([TOOL, "init", depot], check=True, stdout=subprocess.DEVNULL)
    con = sqlite3.connect(os.path.join(depot, "depot.sqlite"))
    con.execute("INSERT INTO webparam (lectiokode, farve, startfarve) VALUES ('kode', 'E0E0E0', 'C0FFFF')")
    con.execute("INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('b.jpg', 'bestilling', 1)")
    con.execute("INSERT INTO bog2 (bognummer, titel, fag, antal, total) VALUES (42, 'Fysik B', 'Fysik', 0, 900)")
    for i in range(CLASSES):
        teacher = "T%02d" % i
        con.execute("INSERT INTO lptabel (laerer, kode) VALUES (?, ?)", (teacher, "pw%d" % i))
        con.execute("INSERT INTO holdfuld (hold, lærer, antal) VALUES (?, ?, ?)", ("%dx" % i, teacher, 20 + i))
        con.execute("INSERT INTO holdlaer (laerer, hold) VALUES (?, ?)", (teacher, "%dx" % i))
    con.commit()
    con.close()
    site = os.path.join(tmp, "site")
    os.makedirs(site)
    with open(os.path.join(site, "web_muno.ini"), "wb") as f:
        f.write(depot.encode() + b"\r\n")
    return depot, site


def start_order(depot, site, i):
    body = ("Laerer=T%02d&Hold=%dx&masterpassword=&password=pw%d&titel=Bognummer%%3D42"
            "&valgt=42+%%3A+%%28900%%2F900%%29+Fysik+B&opret=Bestil+nu&Kommentar=nr+%d"
            "&datobestil=&valgbestil=" % (i, i, i, i)).encode()
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "SERVER_PROTOCOL": "HTTP/1.1",
           "REQUEST_METHOD": "POST", "SCRIPT_NAME": "/cgi-bin/web_muno.cgi", "PATH_INFO": "/bestilling",
           "HTTP_HOST": "localhost", "WINMUNO_PATH": depot, "CONTENT_TYPE": "application/x-www-form-urlencoded",
           "CONTENT_LENGTH": str(len(body))}
    out = tempfile.TemporaryFile()
    err = tempfile.TemporaryFile()
    p = subprocess.Popen([CGI], stdin=subprocess.PIPE, stdout=out, stderr=err, env=env, cwd=site)
    return p, body, out, err


def post_all_at_once(depot, site):
    # Every process is started and waits for its body; then all bodies go out together,
    # so the requests reach the depot at the same moment.
    started = [start_order(depot, site, i) for i in range(CLASSES)]
    for p, body, _, _ in started:
        p.stdin.write(body)
    for p, _, _, _ in started:
        p.stdin.close()
    answers = []
    for p, _, out, err in started:
        p.wait(timeout=120)
        out.seek(0)
        err.seek(0)
        answers.append((p.returncode, out.read(), err.read().decode(errors="replace")))
        out.close()
        err.close()
    return answers


class ConcurrentOrdersTest(unittest.TestCase):
    def test_twenty_teachers_at_once(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot, site = make_depot(tmp)
            for code, out, err in post_all_at_once(depot, site):
                self.assertEqual(code, 0, err)
                self.assertTrue(out.startswith(b"Status: 200 OK\r\n"), out[:200])
                self.assertIn(b"Oversigt over de bestillinger, du har lavet", out)

            con = sqlite3.connect(os.path.join(depot, "depot.sqlite"))
            orders = con.execute("SELECT resnr, laerer, holdnavn, antal, kommentar FROM webbestil").fetchall()
            self.assertEqual(len(orders), CLASSES)
            self.assertEqual(sorted(r[0] for r in orders), list(range(1, CLASSES + 1)))
            for resnr, teacher, cls, size, comment in orders:
                i = int(teacher[1:])
                self.assertEqual((cls, size, comment), ("%dx" % i, 20 + i, "nr %d" % i))
            loans = con.execute("SELECT holdnr, status FROM hold2win ORDER BY holdnr").fetchall()
            self.assertEqual(sorted(loans), sorted(("%dx" % i, "BS") for i in range(CLASSES)))
            con.close()

            # The same posts again: every class already has its order, nothing is added.
            for code, out, err in post_all_at_once(depot, site):
                self.assertEqual(code, 0, err)
            con = sqlite3.connect(os.path.join(depot, "depot.sqlite"))
            self.assertEqual(con.execute("SELECT count(*) FROM webbestil").fetchone()[0], CLASSES)
            self.assertEqual(con.execute("SELECT count(*) FROM hold2win").fetchone()[0], CLASSES)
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
