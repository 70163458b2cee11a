#!/usr/bin/python3
"""Teachers ordering at the same moment: 20 order posts for 20 different classes, run as
20 processes of the real web_muno.cgi at once against one depot, leave 20 web orders with
20 distinct order numbers and 20 class-loan rows. Run again for the same classes, the same
posts write nothing more (one order per class and book)."""
import tempfile
import unittest

import harness

CLASSES = 20

FIXTURE = """
INSERT INTO webparam (lectiokode, farve, startfarve) VALUES ('kode', 'E0E0E0', 'C0FFFF');
INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('b.jpg', 'bestilling', 1);
INSERT INTO bog2 (bognummer, titel, fag, antal, total) VALUES (42, 'Fysik B', 'Fysik', 0, 900);
""" + "".join("INSERT INTO lptabel (laerer, kode) VALUES ('T%02d', 'pw%d');\n"
              "INSERT INTO holdfuld (hold, lærer, antal) VALUES ('%dx', 'T%02d', %d);\n"
              "INSERT INTO holdlaer (laerer, hold) VALUES ('T%02d', '%dx');\n"
              % (i, i, i, i, 20 + i, i, i) for i in range(CLASSES))


def order(i):
    body = ("Laerer=T%02d&Hold=%dx&masterpassword=&password=pw%d&titel=Bognummer%%3D42"
            "&valgt=42+%%3A+%%28900%%2F900%%29+Fysik+B&opret=Bestil+nu&Kommentar=nr+%d"
            "&datobestil=&valgbestil=" % (i, i, i, i)).encode()
    return "/bestilling", body


class ConcurrentOrdersTest(unittest.TestCase):
    def test_twenty_teachers_at_once(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot = harness.Depot(tmp, FIXTURE)
            requests = [order(i) for i in range(CLASSES)]

            def listed(i, r):
                self.assertIn(b"Oversigt over de bestillinger, du har lavet", r.out)

            harness.teachers_at_once(
                self, depot, requests, "SELECT resnr, laerer, holdnavn, antal, kommentar FROM webbestil", 1,
                [("T%02d" % i, "%dx" % i, 20 + i, "nr %d" % i) for i in range(CLASSES)], listed)
            loans = depot.rows("SELECT holdnr, status FROM hold2win ORDER BY holdnr")
            self.assertEqual(sorted(loans), sorted(("%dx" % i, "BS") for i in range(CLASSES)))

            # The same posts again: every class already has its order, nothing is added.
            for r in harness.post_all_at_once(depot, requests):
                self.assertEqual(r.code, 0, r.err)
            self.assertEqual(depot.value("SELECT count(*) FROM webbestil"), CLASSES)
            self.assertEqual(depot.value("SELECT count(*) FROM hold2win"), CLASSES)


if __name__ == "__main__":
    harness.main()
