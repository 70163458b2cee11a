#!/usr/bin/python3
"""Depots made by earlier releases (tests/fixtures/depots/, made by the program of their
time) meet today's program: the first request brings each up to the newest schema without
losing a row and every page answers on it; twenty requests arriving at once on an old depot
all succeed while the upgrade runs once; `webmuno upgrade` says what it did; a depot newer
than the program is refused and left unwritten."""
import glob
import lzma
import os
import sqlite3
import subprocess
import tempfile
import unittest

import harness

FIXTURES = sorted(glob.glob(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "fixtures",
                                         "depots", "*.sqlite.xz")))
UPGRADE_LINE = b"Depotets skema er opgraderet"
TEACHER = b"Laerer=KHJ&password=khj123&masterpassword="

# Pages of every kind on the demo school of the fixtures, as KHJ or the depot, each with a
# text it must show. The order KHJ placed when the fixture was made is in the overviews.
PAGES = [
    ("/", None, b"knap_bestilling.jpg"),
    ("/bestilling", TEACHER + b"&Hold=3f+Da", b"Litteraturens veje"),
    ("/Hjemkaldelse", TEACHER + b"&Hold=3f+Da", b"3f Da"),
    ("/reserver", TEACHER + b"&Hold=1f+Hi", b"1f Hi"),
    ("/elevlaan", b"elevnr=1001", b"Udl\xe5n for elev"),
    ("/Udenkelt", TEACHER, b"KHJ"),
    ("/sommerbestilling", TEACHER, b"KHJ"),
    ("/aarsslutning", TEACHER, b"KHJ"),
    ("/bogholdelev", TEACHER + b"&Hold=3f+Da", b"3f Da"),
    ("/bogoversigt", TEACHER + b"&titel=dansk", b"Litteraturens veje"),
    ("/search", b"elevnr=1001", b"1001"),
    ("/laesbestil", b"password=depot", b"Litteraturens veje"),
    ("/status", None, b"<"),
]


def unpack(fixture, directory):
    os.makedirs(directory)
    with lzma.open(fixture) as f, open(os.path.join(directory, "depot.sqlite"), "wb") as out:
        out.write(f.read())


class OldDepot(harness.Depot):
    """The fixture unpacked as the depot of a site folder with its web_muno.ini, logging on."""

    def __init__(self, tmp, fixture):
        self.tmp, self.dir, self.site = tmp, os.path.join(tmp, "depot"), os.path.join(tmp, "site")
        self.db = os.path.join(self.dir, "depot.sqlite")
        os.makedirs(self.site)
        unpack(fixture, self.dir)
        self.write_ini(self.dir.encode() + b"\r\n")
        open(os.path.join(self.dir, "log_web.txt"), "wb").close()


def every_row(db):
    """Every table's rows, sorted, by table name."""
    con = sqlite3.connect(db)
    tables = [r[0] for r in con.execute("SELECT name FROM sqlite_master WHERE type = 'table'")]
    con.text_factory = bytes  # the demo's short names may hold a cut letter
    rows = {t: sorted(con.execute('SELECT * FROM "%s"' % t).fetchall(), key=repr) for t in tables}
    con.close()
    return rows


def as_before(after, before):
    """The rows of `after` with only the columns `before` had: a step may add a column the
    depot keeps for itself (a title's search text), always after the table's own."""
    out = {}
    for table, rows in before.items():
        width = len(rows[0]) if rows else 0
        out[table] = sorted((r[:width] for r in after[table]), key=repr) if rows else after[table]
    return out


def version(db):
    con = sqlite3.connect(db)
    v = con.execute("PRAGMA user_version").fetchone()[0]
    con.close()
    return v


def upgrades_logged(depot):
    with open(os.path.join(depot.dir, "log_web.txt"), "rb") as f:
        return f.read().count(UPGRADE_LINE)


class SchemaVersionTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory() as tmp:
            subprocess.run([harness.TOOL, "init", tmp], check=True, stdout=subprocess.DEVNULL)
            cls.newest = version(os.path.join(tmp, "depot.sqlite"))

    def assertAnswers(self, r, shows, what):
        self.assertEqual(r.code, 0, what + r.err)
        self.assertTrue(r.out.startswith(b"Status: 200 OK\r\n"), what + repr(r.out[:300]))
        self.assertNotIn(b"fejlede", r.body, what)
        self.assertIn(shows, r.body, what)

    def test_fixtures_are_kept(self):
        self.assertTrue(FIXTURES, "no depot of an earlier release in tests/fixtures/depots")

    def test_first_request_upgrades_without_a_lost_row_and_every_page_answers(self):
        for fixture in FIXTURES:
            with self.subTest(os.path.basename(fixture)), tempfile.TemporaryDirectory() as tmp:
                depot = OldDepot(tmp, fixture)
                before = every_row(depot.db)
                self.assertLess(version(depot.db), self.newest)

                for path, body, shows in PAGES:
                    with self.subTest(path):
                        self.assertAnswers(depot.run(path, body), shows, path)
                self.assertEqual(version(depot.db), self.newest)
                self.assertEqual(upgrades_logged(depot), 1)

                after = as_before(every_row(depot.db), before)
                for table, rows in before.items():
                    if table in ("webbestil_hentet", "wm_changes"):
                        continue  # the depot's fetch above notes what it took
                    self.assertEqual(after[table], rows, table)

    def test_upgrade_command_says_what_it_did(self):
        for fixture in FIXTURES:
            with self.subTest(os.path.basename(fixture)), tempfile.TemporaryDirectory() as tmp:
                unpack(fixture, os.path.join(tmp, "depot"))
                db = os.path.join(tmp, "depot", "depot.sqlite")
                before = every_row(db)
                first = subprocess.run([harness.TOOL, "upgrade", os.path.join(tmp, "depot")],
                                       capture_output=True, text=True)
                self.assertEqual(first.returncode, 0, first.stderr)
                self.assertIn("-> %d" % self.newest, first.stdout)
                self.assertIn("step %d:" % self.newest, first.stdout)
                self.assertEqual(version(db), self.newest)
                self.assertEqual(as_before(every_row(db), before), before)
                # The titles of the earlier depot have their search text.
                con = sqlite3.connect(db)
                for fag, titel, forfatter, forlag, text in con.execute(
                        "SELECT fag, titel, forfatter, forlag, wm_soegetekst FROM bog2"):
                    joined = " ".join(v or "" for v in (fag, titel, forfatter, forlag))
                    self.assertEqual(text, "".join(
                        chr(ord(c) - 32) if "a" <= c <= "z" or (0xE0 <= ord(c) <= 0xFE and c != "\u00f7") else c
                        for c in joined))
                # Each title's kept number of loans is the number of its loans.
                kept = con.execute("SELECT bognummer, antal FROM wm_bogudlaan WHERE antal > 0 "
                                   "ORDER BY bognummer").fetchall()
                self.assertTrue(kept)
                self.assertEqual(kept, con.execute(
                    "SELECT bognummer, count(*) FROM ud2 WHERE bognummer IS NOT NULL AND elevnummer IS NOT NULL "
                    "GROUP BY bognummer ORDER BY bognummer").fetchall())
                con.close()

                again = subprocess.run([harness.TOOL, "upgrade", os.path.join(tmp, "depot")],
                                       capture_output=True, text=True)
                self.assertEqual(again.returncode, 0, again.stderr)
                self.assertIn("nothing to do", again.stdout)

    def test_twenty_requests_at_once_on_an_old_depot_all_succeed_and_upgrade_once(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot = OldDepot(tmp, FIXTURES[-1])
            # Twenty classes of the demo school, each ordering a title it has not ordered yet.
            pairs = depot.rows("SELECT min(laerer), hold FROM holdlaer WHERE hold NOT IN "
                               "(SELECT holdnr FROM hold2win WHERE bognummer = 510058) "
                               "GROUP BY hold ORDER BY hold LIMIT 20")
            self.assertEqual(len(pairs), 20)
            waiting = depot.value("SELECT count(*) FROM webbestil")
            requests = []
            for teacher, team in pairs:
                body = ("Laerer=%s&Hold=%s&masterpassword=&password=%s123&titel=Bognummer%%3D510058"
                        "&valgt=510058+%%3A+%%28177%%2F40%%29+Litteraturens+veje&opret=Bestil+nu"
                        "&Kommentar=&datobestil=&valgbestil=" % (teacher, team.replace(" ", "+"),
                                                                   teacher.lower()))
                requests.append(("/bestilling", body.encode("cp1252")))

            for (teacher, team), r in zip(pairs, harness.post_all_at_once(depot, requests)):
                self.assertAnswers(r, team.encode("cp1252"), teacher + " " + team)
                self.assertNotIn(b"Mangler", r.body)
            self.assertEqual(upgrades_logged(depot), 1)
            self.assertEqual(version(depot.db), self.newest)
            self.assertEqual(depot.value("SELECT count(*) FROM webbestil"), waiting + 20)

    def test_newer_depot_is_refused_and_left_unwritten(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot = harness.Depot(tmp, "INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'pw');"
                                       "INSERT INTO holdfuld (hold, lærer, antal) VALUES ('1a', 'AB', 20);"
                                       "INSERT INTO bog2 (bognummer, titel, antal, total) VALUES (7, 'B', 0, 50);"
                                       "PRAGMA user_version = %d;" % (self.newest + 1))
            before = every_row(depot.db)
            r = depot.run("/bestilling", b"Laerer=AB&Hold=1a&password=pw&masterpassword=&titel=Bognummer%3D7"
                                         b"&valgt=7+%3A+%2850%2F50%29+B&opret=Bestil+nu&Kommentar=")
            self.assertEqual(r.code, 0, r.err)
            self.assertIn("Depotet har skemaversion %d" % (self.newest + 1), r.text())
            self.assertEqual(every_row(depot.db), before)
            self.assertEqual(version(depot.db), self.newest + 1)

            refused = subprocess.run([harness.TOOL, "upgrade", depot.dir], capture_output=True, text=True)
            self.assertEqual(refused.returncode, 1)
            self.assertIn("skemaversion %d" % (self.newest + 1), refused.stderr)


if __name__ == "__main__":
    harness.main()
