#!/usr/bin/python3
"""The admin tool's depots through the real `webmuno` binary and the sqlite3 shell:
`init` never overwrites a depot without --force, `demo` is the same depot every run
of the same day, and what it makes is readable with the ordinary sqlite3 shell."""
import argparse
import os
import subprocess
import sys
import tempfile
import unittest

TOOL = None
TABLES = ["billeder", "blacklst", "bog2", "eannumre", "elev2", "elevhold", "fag2", "ftp",
          "hold2win", "holdfremtid", "holdfuld", "holdlaer", "holdmidl", "kantinemenu",
          "lptabel", "rave", "reservation", "ud2", "varer", "webaudit", "webbestil", "webbestil_elev",
          "webbestil_hentet", "webknapper", "webparam"]
# The depot's own secret that signs hand-over credentials: one random row per depot.
SECRET_TABLE = "webnoegle"


def tool(*args):
    return subprocess.run([TOOL, *args], capture_output=True, text=True, timeout=120)


def shell(depot, sql):
    """Runs SQL in the sqlite3 shell and returns its output lines."""
    result = subprocess.run(["sqlite3", depot, sql], capture_output=True, text=True, timeout=60)
    if result.returncode != 0:
        raise AssertionError("sqlite3 failed: " + result.stderr)
    return result.stdout.splitlines()


def dump(depot):
    # The loans' change time is the moment the demo was made, and every depot has its own
    # random secret; everything else must repeat.
    out = subprocess.run(["sqlite3", depot, ".dump"], capture_output=True, timeout=120,
                         check=True).stdout
    return b"\n".join(l for l in out.split(b"\n")
                      if not l.startswith(b"INSERT INTO wm_changes") and not l.startswith(b"INSERT INTO webnoegle"))


class InitTest(unittest.TestCase):
    def test_init_makes_every_table_empty_and_refuses_to_overwrite(self):
        with tempfile.TemporaryDirectory() as tmp:
            target = os.path.join(tmp, "new", "depot")  # parents are made as needed
            depot = os.path.join(target, "depot.sqlite")
            self.assertEqual(tool("init", target).returncode, 0)
            self.assertEqual(shell(depot, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'wm_%' ORDER BY name"),
                             sorted(TABLES + [SECRET_TABLE]))
            self.assertEqual(shell(depot, f"SELECT length(noegle) FROM {SECRET_TABLE}"), ["64"])
            counts = shell(depot, " UNION ALL ".join(f"SELECT count(*) FROM {t}" for t in TABLES))
            self.assertEqual(set(counts), {"0"})
            self.assertEqual(shell(depot, "PRAGMA journal_mode"), ["wal"])

            shell(depot, "INSERT INTO lptabel (laerer, kode) VALUES ('KHJ', 'hemmelig')")
            for args in (["init", target], ["demo", target]):
                refused = tool(*args)
                self.assertEqual(refused.returncode, 1, args)
                self.assertIn("--force", refused.stderr)
                self.assertEqual(shell(depot, "SELECT kode FROM lptabel"), ["hemmelig"], args)

            self.assertEqual(tool("init", target, "--force").returncode, 0)
            self.assertEqual(shell(depot, "SELECT count(*) FROM lptabel"), ["0"])

    def test_wrong_use_answers_with_exit_code_2(self):
        cases = [
            (["serve", "--port", "http"], "--port needs a number"),
            (["serve", "a", "b"], "unexpected argument b"),
            (["init"], "usage"),
            (["init", "a", "b"], "usage"),
            (["init", "x", "--large"], "usage"),
            (["frobnicate"], "unknown command"),
            ([], "usage"),
        ]
        for args, message in cases:
            result = tool(*args)
            self.assertEqual(result.returncode, 2, args)
            self.assertIn(message, result.stderr, args)


class DemoTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.first = os.path.join(cls.tmp.name, "first")
        cls.second = os.path.join(cls.tmp.name, "second")
        cls.runs = [tool("demo", cls.first), tool("demo", cls.second)]
        cls.depot = os.path.join(cls.first, "depot.sqlite")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_two_runs_give_the_same_depot_and_pictures(self):
        for run in self.runs:
            self.assertEqual(run.returncode, 0, run.stderr)
        # Nothing in the demo depends on the clock beyond today's date.
        self.assertEqual(dump(self.depot), dump(os.path.join(self.second, "depot.sqlite")))
        images = os.path.join(self.first, "web_muno_images")
        for name in sorted(os.listdir(images)):
            with open(os.path.join(images, name), "rb") as a, \
                    open(os.path.join(self.second, "web_muno_images", name), "rb") as b:
                self.assertEqual(a.read(), b.read(), name)

    def test_the_printed_passwords_sign_in(self):
        out = self.runs[0].stdout
        for initials, password in [("KHJ", "khj123"), ("ADMIN", "admin123")]:
            self.assertRegex(out, rf"\n  {initials} +{password} ")
            self.assertEqual(shell(self.depot, f"SELECT count(*) FROM lptabel WHERE laerer='{initials}' "
                                               f"AND kode='{password}'"), ["1"])

    def test_the_school_reads_as_a_school_in_the_shell(self):
        students, staff, teachers, titles = shell(self.depot, """
            SELECT count(*) FROM elev2 WHERE klasse LIKE ',%' AND klasse NOT LIKE ',Lærer%';
            SELECT count(*) FROM elev2 WHERE klasse LIKE ',Lærer%';
            SELECT count(*) FROM lptabel WHERE laerer <> 'ADMIN';
            SELECT count(*) FROM bog2;""")
        self.assertTrue(550 <= int(students) <= 650, students)
        self.assertEqual((staff, teachers, titles), ("40", "40", "150"))
        # Every student's list has commas at both ends and names the home class.
        self.assertEqual(shell(self.depot, "SELECT count(*) FROM elev2 WHERE klasse NOT LIKE ',%,' "
                                           "OR klasse NOT LIKE '%,' || stamklasse || ',%'"), ["0"])
        # The states the pages colour: recalled class loans before, on and after today,
        # overdue and reserved copies, e-books, web orders, recall codes, deleted reservations.
        checks = {
            "SELECT count(*) FROM hold2win WHERE hjemkaldt AND hjemdato < date('now','localtime')": 1,
            "SELECT count(*) FROM hold2win WHERE hjemkaldt AND hjemdato = date('now','localtime')": 1,
            "SELECT count(*) FROM hold2win WHERE hjemkaldt AND hjemdato > date('now','localtime')": 1,
            "SELECT count(*) FROM ud2 WHERE afleveres < date('now','localtime')": 1,
            "SELECT count(*) FROM ud2 WHERE uddato = '1990-01-01' AND kvitlist < 0": 1,
            "SELECT count(*) FROM ud2 WHERE ebog": 1,
            "SELECT count(*) FROM hold2win WHERE status = 'BS'": 1,
            "SELECT count(DISTINCT status) FROM hold2win WHERE status IN ('AL','AX','AF')": 3,
            "SELECT count(*) FROM webbestil WHERE udlever AND resnr IS NOT NULL": 1,
            "SELECT count(*) FROM webbestil WHERE NOT udlever": 1,
            "SELECT count(*) FROM webbestil_elev WHERE hold = 'EnkeltUd'": 1,
            "SELECT count(*) FROM reservation WHERE redigeret = 'SL'": 1,
            "SELECT count(*) FROM holdmidl WHERE manko > 0": 1,
            "SELECT count(*) FROM holdfuld WHERE hold LIKE '%  %'": 1,
        }
        for sql, least in checks.items():
            self.assertGreaterEqual(int(shell(self.depot, sql)[0]), least, sql)
        # Short names end with the surname's whole first letter, a Danish letter too
        # (reading them as UTF-8 fails on half a letter).
        shorts = shell(self.depot, "SELECT kortnavn FROM elev2")
        for short in shorts:
            self.assertRegex(short, r"^\S.* \w\.$")
        self.assertTrue(any(short.endswith(("Æ.", "Ø.", "Å.")) for short in shorts))
        # No empty strings: blank text is NULL throughout.
        for table in TABLES:
            columns = shell(self.depot, f"SELECT name FROM pragma_table_info('{table}')")
            blank = " OR ".join(f"\"{c}\" = ''" for c in columns)
            self.assertEqual(shell(self.depot, f"SELECT count(*) FROM {table} WHERE {blank}"), ["0"], table)

    def test_every_open_button_and_student_has_a_picture(self):
        images = os.path.join(self.first, "web_muno_images")
        for stem in shell(self.depot, "SELECT knapnavn FROM webknapper"):
            with open(os.path.join(images, stem + ".jpg"), "rb") as picture:
                self.assertEqual(picture.read(2), b"\xff\xd8", stem)
        self.assertEqual(shell(self.depot, """
            SELECT count(*) FROM elev2 e LEFT JOIN billeder b ON b.elevnr = e.elevnr
            WHERE e.klasse NOT LIKE ',Lærer%' AND hex(substr(b.Billede, 1, 2)) IS NOT 'FFD8'"""), ["0"])

    def test_large_demo_is_the_benchmark_depot(self):
        target = os.path.join(self.tmp.name, "large")
        result = tool("demo", "--large", target)
        self.assertEqual(result.returncode, 0, result.stderr)
        students, titles, loans = map(int, shell(os.path.join(target, "depot.sqlite"), """
            SELECT count(*) FROM elev2 WHERE klasse NOT LIKE ',Lærer%';
            SELECT count(*) FROM bog2; SELECT count(*) FROM ud2;"""))
        self.assertTrue(1900 <= students <= 2100, students)
        self.assertEqual((titles, loans), (5000, 60000))

    def test_scaled_depot_has_more_students_and_loans_and_the_same_titles(self):
        target = os.path.join(self.tmp.name, "scaled")
        result = tool("demo", "--scale", "2", target)
        self.assertEqual(result.returncode, 0, result.stderr)
        students, classes, titles, loans, staff_after_students = map(int, shell(
            os.path.join(target, "depot.sqlite"), """
            SELECT count(*) FROM elev2 WHERE klasse NOT LIKE ',Lærer%';
            SELECT count(DISTINCT stamklasse) FROM elev2 WHERE klasse NOT LIKE ',Lærer%';
            SELECT count(*) FROM bog2; SELECT count(*) FROM ud2;
            SELECT min(elevnr) > (SELECT max(elevnr) FROM elev2 WHERE klasse NOT LIKE ',Lærer%')
              FROM elev2 WHERE klasse LIKE ',Lærer%';"""))
        self.assertTrue(3800 <= students <= 4200, students)
        self.assertEqual((classes, titles, loans, staff_after_students), (120, 5000, 120000, 1))
        for scale in ("0", "17", "2x"):
            refused = tool("demo", "--scale", scale, os.path.join(self.tmp.name, "refused" + scale))
            self.assertEqual(refused.returncode, 1, scale)
            self.assertIn("--scale takes a whole number", refused.stderr, scale)


def main():
    global TOOL
    parser = argparse.ArgumentParser()
    parser.add_argument("--cgi", required=True)
    parser.add_argument("--tool", required=True)
    args, rest = parser.parse_known_args()
    TOOL = os.path.abspath(args.tool)
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
