#!/usr/bin/python3
"""The free-word title search on the three pages that offer it: whole, partial and
unknown column names, empty terms and very long values each give the page (with the
titles they match, or none), never the error page."""
import os
import tempfile
import unittest
import urllib.parse

import harness

FIXTURE = """
DELETE FROM webparam;
INSERT INTO webparam (hjemkaldte, lectiokode, farve, startfarve, Bestil) VALUES ('', 'skolekode', 'E0E0E0', 'C0FFFF', 1);
INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'hemmelig');
INSERT INTO holdfuld (hold, lærer, antal, kode, fag) VALUES ('1a', 'AB', 20, 'DA', 'Dansk');
INSERT INTO holdlaer (laerer, hold, kode) VALUES ('AB', '1a', 'DA');
INSERT INTO holdfremtid (holdnavn, lærer, antal, fag) VALUES ('2a', 'AB', 20, 'DA');
INSERT INTO bog2 (bognummer, titel, forfatter, forlag, fag, antal, total, ebog) VALUES
  (100, 'Sproglære', 'Hans Jensen', 'Gyldendal', 'Dansk', 3, 10, 0),
  (200, 'Fysik C', 'Per Hansen', 'Systime', 'Fysik', 4, 40, 0);
INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('bogoversigt.jpg', 'bogoversigt', 1);
"""

LONG = "x" * 50000

# (search text, the titles it lists: True for both, False for none, or one title)
CASES = [
    ("forfatter=jensen", "Sproglære"),
    ("Titel=fysik", "Fysik C"),
    ("bognummer=100", "Sproglære"),
    ("forf=jensen", False),
    ("tit=x", False),
    ("bog=100", False),
    ("=x", False),
    ("=", False),
    ("tal=4", False),
    ("forf=jensen fysik", "Fysik C"),
    ("=x fysik", "Fysik C"),
    ("hylde=3 sprog", "Sproglære"),
    ("sprog hylde=3", False),
    (LONG, False),
    ("titel=" + LONG, False),
    (LONG + " fysik", False),
    ("a" * 1000, False),
]

PAGES = {
    "/bogoversigt": lambda t: {"titel": t, "alleforsider": "on", "opdater": "Fremfind titler"},
    "/form_bestil": lambda t: {"Laerer": "AB", "Hold": "1a", "masterpassword": "", "password": "hemmelig", "titel": t,
                               "valgt": "", "Kommentar": "", "datobestil": "", "valgbestil": ""},
    "/form_bestil_sommer": lambda t: {"Laerer": "AB", "masterpassword": "", "password": "hemmelig", "Hold": "2a",
                                      "titel": t, "valgt": ""},
}


class TitleSearch(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="title-search-")
        cls.depot = harness.Depot(cls.tmp.name, FIXTURE)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_every_search_gives_the_page_with_its_titles(self):
        for path, fields in PAGES.items():
            for search, lists in CASES:
                with self.subTest(page=path, search=search[:30]):
                    body = urllib.parse.urlencode(fields(search), encoding="cp1252").encode()
                    r = self.depot.run(path, body)
                    self.assertEqual(r.code, 0, r.err)
                    self.assertTrue(r.out.startswith(b"Status: 200 OK"), r.out[:400])
                    text = r.text()
                    self.assertNotIn("Internal Application Error", text)
                    for title in ("Sproglære", "Fysik C"):
                        shown = title in text.replace(search, "")
                        self.assertEqual(shown, lists is True or lists == title, title)


if __name__ == "__main__":
    harness.main()
