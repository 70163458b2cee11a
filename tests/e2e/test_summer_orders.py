#!/usr/bin/python3
"""Next-year orders through the real web_muno.cgi.

- Teachers ordering at the same moment: 20 posts, half from the summer order page and
  half from the title list's receipt, run as 20 processes at once against one depot,
  leave 20 next-year orders with 20 distinct order numbers following the highest one.
- The marker file holdfremtid_fag.txt in the table directory makes the teacher's order
  list join next year's classes by subject as well as by name."""
import os
import tempfile
import unittest

import harness

TEACHERS = 20

FIXTURE = """
INSERT INTO webparam (lectiokode, farve, startfarve, Bestil) VALUES ('kode', 'E0E0E0', 'C0FFFF', 1);
INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('s.jpg', 'sommerbestilling', 1);
INSERT INTO bog2 (bognummer, titel, fag, antal, total) VALUES (42, 'Fysik B', 'Fysik', 0, 900);
INSERT INTO fag2 (navn, forkortelse) VALUES ('Fysik', 'FY');
"""


def order(i):
    if i % 2 == 0:  # the summer order page
        return "/sommerbestilling", ("Laerer=T%02d&masterpassword=&password=pw%d&Hold=%dx&titel=Bognummer%%3D42"
                                     "&valgt=42+%%3A+Fysik+B&opret=Opret+ny+bestilling" % (i, i, i)).encode()
    return "/lav_sommerbestil", ("laerkode=T%02d&password=pw%d&42=%dx" % (i, i, i)).encode()  # the title list's receipt


class ConcurrentSummerOrdersTest(unittest.TestCase):
    # An older order holds number 7; the new ones follow it.
    SETUP = """
INSERT INTO holdfremtid (holdnavn, lærer, antal, fag) VALUES ('old', 'XX', 5, 'FY');
INSERT INTO holdmidl (resnr, holdnavn, bognummer, fag) VALUES (7, 'old', 42, 'FY');
""" + "".join("INSERT INTO lptabel (laerer, kode) VALUES ('T%02d', 'pw%d');\n"
              "INSERT INTO holdfremtid (holdnavn, lærer, antal, fag) VALUES ('%dx', 'T%02d', %d, 'FY');\n"
              % (i, i, i, i, 20 + i) for i in range(TEACHERS))

    def test_twenty_teachers_at_once(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot = harness.Depot(tmp, FIXTURE + self.SETUP)

            def listed(i, r):
                if i % 2 == 0:
                    self.assertIn(b"du har lavet</h2>", r.out)
                    self.assertNotIn(b'<script language="javascript">alert(', r.out)

            harness.teachers_at_once(
                self, depot, [order(i) for i in range(TEACHERS)],
                "SELECT resnr, holdnavn, fag FROM holdmidl WHERE holdnavn <> 'old'", 8,
                [("%dx" % i, "FY") for i in range(TEACHERS)], listed)


class ClassBySubjectMarkerTest(unittest.TestCase):
    BODY = b"Laerer=AB&masterpassword=&password=pw&Hold=&titel="
    SETUP = """
INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'pw');
INSERT INTO holdfremtid (holdnavn, lærer, antal, fag) VALUES ('3a', 'AB', 25, 'DA');
INSERT INTO holdmidl (resnr, holdnavn, bognummer, fag) VALUES (1, '3a', 42, 'DA');
INSERT INTO holdmidl (resnr, holdnavn, bognummer, fag) VALUES (2, '3a', 42, 'FY');
"""

    def test_marker_file_joins_by_subject(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot = harness.Depot(tmp, FIXTURE + self.SETUP)
            r = depot.run("/sommerbestilling", self.BODY)
            self.assertEqual(r.code, 0, r.err)
            self.assertIn(b'name="resnr" value="1"', r.out)
            self.assertIn(b'name="resnr" value="2"', r.out)

            open(os.path.join(depot.dir, "holdfremtid_fag.txt"), "w").close()
            r = depot.run("/sommerbestilling", self.BODY)
            self.assertEqual(r.code, 0, r.err)
            self.assertIn(b'name="resnr" value="1"', r.out)
            self.assertNotIn(b'name="resnr" value="2"', r.out)

            # The order outside the list is not the teacher's to delete.
            r = depot.run("/sommerbestilling", self.BODY + b"&resnr=2&Delete=Slet")
            self.assertEqual(r.code, 0, r.err)
            self.assertIn("Du har ikke valgt en post, der skal slettes".encode("cp1252"), r.out)
            self.assertEqual(depot.value("SELECT count(*) FROM holdmidl"), 2)


if __name__ == "__main__":
    harness.main()
