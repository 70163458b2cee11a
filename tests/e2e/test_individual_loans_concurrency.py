#!/usr/bin/python3
"""Individual loans registered at the same moment, as processes of the real web_muno.cgi
started together against one depot:
- twenty presses of "Udlån bogen til eleven" for the same student and title leave one
  loan row and one registration row; the other nineteen answers carry the warning;
- twenty loans to twenty students on a depot whose webbestil_elev still has four
  columns leave the table with exactly one end-date column and every loan registered
  with its end date."""
import tempfile
import unittest

import harness

STUDENTS = 20
WARNING = "Må IKKE udleveres igen!".encode("cp1252")

FIXTURE = """
INSERT INTO webparam (lectiokode, farve, startfarve) VALUES ('kode', 'E0E0E0', 'C0FFFF');
INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('u.jpg', 'Udenkelt', 1);
INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'pw');
INSERT INTO bog2 (bognummer, titel, fag, antal, total) VALUES (42, 'Fysik B', 'Fysik', 0, 900);
""" + "".join("INSERT INTO elev2 (elevnr, fornavn, efternavn, stamklasse) VALUES (%d, 'Elev%02d', 'Holm', '1x');\n"
              % (500 + i, i) for i in range(STUDENTS))

FOUR_COLUMNS = """
DROP TABLE webbestil_elev;
CREATE TABLE webbestil_elev (laerer TEXT, hold TEXT, bognummer INTEGER, elevnummer INTEGER);
"""


def loan(student):
    body = ("Laerer=AB&masterpassword=&password=pw&Slutdato=7+dage&titel=Bognummer%%3D42"
            "&valgt=42+%%3A+Fysik+B&elevnavn=%d&valgt_elev=%d+%%3A+x&opret=Udl%%E5n+bogen+til+eleven"
            % (student, student)).encode()
    return "/Udenkelt", body


class ConcurrentLoansTest(unittest.TestCase):
    def test_same_student_and_title_twenty_times(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot = harness.Depot(tmp, FIXTURE)
            answers = harness.post_all_at_once(depot, [loan(500)] * STUDENTS)
            for r in answers:
                self.assertEqual(r.code, 0, r.err)
                self.assertTrue(r.out.startswith(b"Status: 200 OK\r\n"), r.out[:200])
            self.assertEqual(sum(WARNING in r.out for r in answers), STUDENTS - 1)
            self.assertEqual(depot.rows("SELECT elevnummer, bognummer, registreret_af FROM ud2"), [(500, 42, "AB")])
            rows = depot.rows("SELECT laerer, hold, bognummer, elevnummer, Slutdato FROM webbestil_elev")
            self.assertEqual(len(rows), 1)
            self.assertEqual(rows[0][:4], ("AB", "EnkeltUd", 42, 500))
            self.assertRegex(rows[0][4], r"^\d\d-\d\d-\d{4}$")

    def test_twenty_students_on_a_four_column_table(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot = harness.Depot(tmp, FIXTURE + FOUR_COLUMNS)
            students = [500 + i for i in range(STUDENTS)]
            for r in harness.post_all_at_once(depot, [loan(s) for s in students]):
                self.assertEqual(r.code, 0, r.err)
                self.assertFalse(WARNING in r.out, r.out[-600:])
                self.assertTrue("Oversigt over registrerede udlån".encode("cp1252") in r.out, r.out[-600:])
            columns = [r[1] for r in depot.rows("PRAGMA table_info(webbestil_elev)")]
            self.assertEqual(columns, ["laerer", "hold", "bognummer", "elevnummer", "Slutdato"])
            rows = depot.rows("SELECT laerer, hold, bognummer, elevnummer, Slutdato FROM webbestil_elev "
                              "ORDER BY elevnummer")
            self.assertEqual([r[:4] for r in rows], [("AB", "EnkeltUd", 42, s) for s in students])
            self.assertEqual(len({r[4] for r in rows}), 1)  # one end date, 7 days from today
            self.assertRegex(rows[0][4], r"^\d\d-\d\d-\d{4}$")
            loans = depot.rows("SELECT elevnummer FROM ud2 WHERE bognummer = 42 ORDER BY elevnummer")
            self.assertEqual([r[0] for r in loans], students)


if __name__ == "__main__":
    harness.main()
