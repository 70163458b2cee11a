#!/usr/bin/python3
"""Individual loans registered at the same moment, as processes of the real web_muno.cgi
started together against one depot:
- twenty presses of "Udlån bogen til eleven" for the same student and title leave one
  loan row and one registration row; the other nineteen answers carry the warning;
- twenty loans to twenty students on a depot whose webbestil_elev still has four
  columns leave the table with exactly one end-date column and every loan registered
  with its end date."""
import argparse
import os
import sqlite3
import subprocess
import sys
import tempfile
import unittest

CGI = None
TOOL = None
STUDENTS = 20
WARNING = "Må IKKE udleveres igen!".encode("cp1252")


def make_depot(tmp, four_columns):
    depot = os.path.join(tmp, "depot")
    subprocess.run([TOOL, "init", depot], check=True, stdout=subprocess.DEVNULL)
    con = sqlite3.connect(os.path.join(depot, "depot.sqlite"))
    con.execute("INSERT INTO webparam (lectiokode, farve, startfarve) VALUES ('kode', 'E0E0E0', 'C0FFFF')")
    con.execute("INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('u.jpg', 'Udenkelt', 1)")
    con.execute("INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'pw')")
    con.execute("INSERT INTO bog2 (bognummer, titel, fag, antal, total) VALUES (42, 'Fysik B', 'Fysik', 0, 900)")
    for i in range(STUDENTS):
        con.execute("INSERT INTO elev2 (elevnr, fornavn, efternavn, stamklasse) VALUES (?, ?, 'Holm', '1x')",
                    (500 + i, "Elev%02d" % i))
    if four_columns:
        con.execute("DROP TABLE webbestil_elev")
        con.execute("CREATE TABLE webbestil_elev (laerer TEXT, hold TEXT, bognummer INTEGER, elevnummer INTEGER)")
    con.commit()
    con.close()
    site = os.path.join(tmp, "site")
    os.makedirs(site)
    with open(os.path.join(site, "web_muno.ini"), "wb") as f:
        f.write(depot.encode() + b"\r\n")
    return depot, site


def start_loan(depot, site, student):
    body = ("Laerer=AB&masterpassword=&password=pw&Slutdato=7+dage&titel=Bognummer%%3D42"
            "&valgt=42+%%3A+Fysik+B&elevnavn=%d&valgt_elev=%d+%%3A+x&opret=Udl%%E5n+bogen+til+eleven"
            % (student, student)).encode()
    env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "SERVER_PROTOCOL": "HTTP/1.1",
           "REQUEST_METHOD": "POST", "SCRIPT_NAME": "/cgi-bin/web_muno.cgi", "PATH_INFO": "/Udenkelt",
           "HTTP_HOST": "localhost", "WINMUNO_PATH": depot, "CONTENT_TYPE": "application/x-www-form-urlencoded",
           "CONTENT_LENGTH": str(len(body))}
    out = tempfile.TemporaryFile()
    err = tempfile.TemporaryFile()
    p = subprocess.Popen([CGI], stdin=subprocess.PIPE, stdout=out, stderr=err, env=env, cwd=site)
    return p, body, out, err


def post_all_at_once(depot, site, students):
    # Every process is started and waits for its body; then all bodies go out together.
    started = [start_loan(depot, site, s) for s in students]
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


class ConcurrentLoansTest(unittest.TestCase):
    def test_same_student_and_title_twenty_times(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot, site = make_depot(tmp, four_columns=False)
            answers = post_all_at_once(depot, site, [500] * STUDENTS)
            for code, out, err in answers:
                self.assertEqual(code, 0, err)
                self.assertTrue(out.startswith(b"Status: 200 OK\r\n"), out[:200])
            self.assertEqual(sum(WARNING in out for _, out, _ in answers), STUDENTS - 1)
            con = sqlite3.connect(os.path.join(depot, "depot.sqlite"))
            self.assertEqual(con.execute("SELECT elevnummer, bognummer, registreret_af FROM ud2").fetchall(),
                             [(500, 42, "AB")])
            rows = con.execute("SELECT laerer, hold, bognummer, elevnummer, Slutdato FROM webbestil_elev").fetchall()
            self.assertEqual(len(rows), 1)
            self.assertEqual(rows[0][:4], ("AB", "EnkeltUd", 42, 500))
            self.assertRegex(rows[0][4], r"^\d\d-\d\d-\d{4}$")
            con.close()

    def test_twenty_students_on_a_four_column_table(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot, site = make_depot(tmp, four_columns=True)
            students = [500 + i for i in range(STUDENTS)]
            for code, out, err in post_all_at_once(depot, site, students):
                self.assertEqual(code, 0, err)
                self.assertFalse(WARNING in out, out[-600:])
                self.assertTrue("Oversigt over registrerede udlån".encode("cp1252") in out, out[-600:])
            con = sqlite3.connect(os.path.join(depot, "depot.sqlite"))
            columns = [r[1] for r in con.execute("PRAGMA table_info(webbestil_elev)")]
            self.assertEqual(columns, ["laerer", "hold", "bognummer", "elevnummer", "Slutdato"])
            rows = con.execute("SELECT laerer, hold, bognummer, elevnummer, Slutdato FROM webbestil_elev "
                               "ORDER BY elevnummer").fetchall()
            self.assertEqual([r[:4] for r in rows], [("AB", "EnkeltUd", 42, s) for s in students])
            self.assertEqual(len({r[4] for r in rows}), 1)  # one end date, 7 days from today
            self.assertRegex(rows[0][4], r"^\d\d-\d\d-\d{4}$")
            loans = con.execute("SELECT elevnummer FROM ud2 WHERE bognummer = 42 ORDER BY elevnummer").fetchall()
            self.assertEqual([r[0] for r in loans], students)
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
