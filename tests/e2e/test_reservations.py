#!/usr/bin/python3
"""The reservation page through the real web_muno.cgi, with the clock fixed by faketime:
the calendar's colour scale at its boundaries and with the selected reservation's own
copies counted or not, the days the calendar has, the date and delete rules that have no
golden page of their own, and twenty teachers creating reservations at the same moment."""
import re
import tempfile
import unittest
import urllib.parse

import harness

# Title 9 has 30 copies. Reservation 1 (10 copies, 1-2 September) is the one the tests
# select; the one-day reservations of class "x" leave 21, 20, 14, 13, 10, 9 and 8
# copies free on 10-16 September; 1 and 2 September have 5 and 12 more in use.
SCALE_FIXTURE = """
INSERT INTO webparam (lectiokode, farve, startfarve, vis_ikke_menu) VALUES ('kode', 'E0E0E0', 'C0FFFF', 1);
INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('r.jpg', 'reserver', 1);
INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'pwab'), ('CD', 'pwcd');
INSERT INTO holdfuld (hold, lærer, antal) VALUES ('1a', 'AB', 10), ('2b', 'CD', 12);
INSERT INTO holdlaer (laerer, hold) VALUES ('AB', '1a'), ('CD', '2b');
INSERT INTO bog2 (bognummer, titel, fag, antal, total) VALUES (9, 'Fysik B', 'Fysik', 0, 30);
INSERT INTO reservation (resnr, bognummer, laerer, hold, uddato, hjemdato, antal, redigeret) VALUES
  (1, 9, 'AB', '1a', '01-09-2026', '02-09-2026', 10, NULL),
  (2, 9, 'CD', 'x', '01-09-2026', '01-09-2026', 5, NULL),
  (3, 9, 'CD', 'x', '02-09-2026', '02-09-2026', 12, NULL),
  (10, 9, 'CD', 'x', '10-09-2026', '10-09-2026', 9, NULL),
  (11, 9, 'CD', 'x', '11-09-2026', '11-09-2026', 10, NULL),
  (12, 9, 'CD', 'x', '12-09-2026', '12-09-2026', 16, NULL),
  (13, 9, 'CD', 'x', '13-09-2026', '13-09-2026', 17, NULL),
  (14, 9, 'CD', 'x', '14-09-2026', '14-09-2026', 20, NULL),
  (15, 9, 'CD', 'x', '15-09-2026', '15-09-2026', 21, NULL),
  (16, 9, 'CD', 'x', '16-09-2026', '16-09-2026', 22, NULL),
  (20, 9, 'CD', 'x', '20-09-2026', '20-09-2026', 25, 'SL'),
  (21, 9, 'CD', '2b', NULL, NULL, 12, NULL);
"""

CELL = re.compile(r'<td bgcolor="(\w{6})" ><(center bgcolor="white"|b) id="([^"]*)" ondblClick="saetdato\(\'([^\']*)\'\)"'
                  r'  onclick="document.getElementById\(\'holdoversigt\'\)\.value=\'([^\']*)\'">(\d+)</(?:center|b)></td>')


def post(depot, fields, today="2026-08-10 10:00:00"):
    body = urllib.parse.urlencode(fields, encoding="cp1252").encode()
    r = depot.run("/reserver", body, faketime=today, timeout=30)
    assert r.code == 0, r.err
    assert r.out.startswith(b"Status: 200 OK\r\n"), r.out[:300]
    return r.out.decode("cp1252")


def calendar(page):
    """date -> (colour, in the selected period, copies in use, classes)"""
    cells = {}
    for colour, kind, ident, date, classes, count in CELL.findall(page):
        assert ident == date
        cells[date] = (colour, kind == "b", int(count), classes)
    return cells


def title_form(teacher, password, resnr, **more):
    fields = {"Laerer": teacher, "password": password, "Hold": "1a", "titel": "Bognummer=9", "valgt": "9 : Fysik B",
              "resnr": resnr, "udhjem": "ud", "uddato": ""}
    fields.update(more)
    return fields


class CalendarTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.depot = harness.Depot(cls.tmp.name, SCALE_FIXTURE)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def page(self, **more):
        return post(self.depot, title_form("AB", "pwab", "1", **more))

    def test_scale_boundaries_with_need_ten(self):
        cells = calendar(self.page())
        cases = [  # date, copies free, colour
            ("10-09-2026", 21, "ADFF2F"),
            ("11-09-2026", 20, "90EE90"),
            ("12-09-2026", 14, "90EE90"),
            ("13-09-2026", 13, "FFD700"),
            ("14-09-2026", 10, "FFD700"),
            ("15-09-2026", 9, "FFC0CB"),
            ("16-09-2026", 8, "FF4500"),
            ("17-09-2026", 30, "ADFF2F"),
        ]
        for date, free, colour in cases:
            with self.subTest(date=date):
                self.assertEqual(30 - cells[date][2], free)
                self.assertEqual(cells[date][0], colour)
                self.assertFalse(cells[date][1])

    def test_selected_reservation_counted_or_not(self):
        # The selected period is bold; unticked, its own copies count as free.
        cases = [  # aktiv_vaek, colour on 1 and 2 September, problem flag
            ("", "ADFF2F", "90EE90", False),
            ("on", "90EE90", "FF4500", True),
        ]
        for box, first, second, problem in cases:
            with self.subTest(aktiv_vaek=box):
                page = self.page(aktiv_vaek=box) if box else self.page()
                cells = calendar(page)
                self.assertEqual(cells["01-09-2026"], (first, True, 15, "x, 1a"))
                self.assertEqual(cells["02-09-2026"], (second, True, 22, "1a, x"))
                self.assertEqual('<Input type="hidden" name="problem" value="problem" >' in page, problem)

    def test_deleted_and_undated_reservations_count_nowhere(self):
        page = self.page()
        cells = calendar(page)
        self.assertEqual(cells["20-09-2026"], ("ADFF2F", False, 0, ""))
        self.assertNotIn('value="20" onclick', page)  # "SL" is not listed
        self.assertIn('value="21" onclick', page)  # no dates: listed, counted nowhere
        self.assertEqual(sum(c[2] for c in cells.values()), 10 * 2 + 5 + 12 + 9 + 10 + 16 + 17 + 20 + 21 + 22)

    def test_days_of_the_calendar(self):
        cases = [  # today, dates that have a cell, dates that have none
            ("2026-08-10 10:00:00", ["10-08-2026", "30-09-2026", "28-02-2027", "31-07-2027"],
             ["09-08-2026", "31-09-2026", "31-11-2026", "29-02-2027", "01-08-2027"]),
            ("2027-08-01 08:00:00", ["01-08-2027", "29-02-2028", "31-07-2028"], ["31-07-2027", "30-02-2028"]),
            ("2027-07-31 23:00:00", ["31-07-2027"], ["30-07-2027", "01-08-2027"]),
        ]
        for today, present, absent in cases:
            with self.subTest(today=today):
                page = post(self.depot, title_form("AB", "pwab", "1"), today)
                cells = calendar(page)
                for date in present:
                    self.assertIn(date, cells)
                for date in absent:
                    self.assertNotIn(date, cells)
                # Twelve month rows from August, each day a cell: past days grey, no handler.
                months = re.findall(r'<tr><td bgcolor="87CEFA">(\w{3})</td>', page)
                self.assertEqual(months, ["Aug", "Sep", "Oct", "Nov", "Dec", "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul"])
                start = int(today[:4]) if today[5:7] >= "08" else int(today[:4]) - 1
                year_days = 366 if (start + 1) % 4 == 0 else 365
                self.assertEqual(page.count('<td bgcolor="808080"></td>') + len(cells), year_days)


class DateAndDeleteTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.depot = harness.Depot(self.tmp.name, SCALE_FIXTURE)

    def tearDown(self):
        self.tmp.cleanup()

    def dates(self, resnr):
        return self.depot.rows("select uddato, hjemdato, redigeret from reservation where resnr = %d" % resnr)[0]

    def test_setting_dates(self):
        cases = [  # teacher, password, resnr, udhjem, stored (uddato, hjemdato) of reservation 21
            ("AB", "pwab", "21", "ud", (None, None)),  # another teacher's reservation
            ("CD", "wrong", "21", "ud", (None, None)),  # password refused
            ("CD", "pwcd", "21 ", "ud", (None, None)),  # not a number
            ("CD", "pwcd", "", "ud", (None, None)),  # no reservation chosen
            ("CD", "pwcd", "21", "ud", ("05-10-2026", None)),
            ("cd", "pwcd", "21", "hjem", ("05-10-2026", "05-10-2026")),  # the same teacher in lower case
        ]
        for teacher, password, resnr, udhjem, want in cases:
            with self.subTest(teacher=teacher, password=password, resnr=resnr, udhjem=udhjem):
                post(self.depot, title_form(teacher, password, resnr, udhjem=udhjem, uddato="05-10-2026"))
                self.assertEqual(self.dates(21)[:2], want)

    def test_deleting(self):
        cases = [  # password, resnr, message next to the delete button, reservation 2 marked
            ("wrong", "2", "Ikke korrekt lærer/password", None),
            ("pwab", "", "Du har ikke valgt en post, der skal slettes", None),
            ("pwab", "2 or 1=1", "Du har ikke valgt en post, der skal slettes", None),
            ("pwab", "999", "Du har ikke valgt en post, der skal slettes", None),
            ("pwab", "2", "", "SL"),  # any teacher may delete a reservation shown
        ]
        for password, resnr, message, mark in cases:
            with self.subTest(password=password, resnr=resnr):
                page = post(self.depot, title_form("AB", password, resnr, Delete="Slet valgte post"))
                self.assertIn("<B>&nbsp&nbsp" + message + "&nbsp&nbsp&nbsp</B>", page)
                self.assertEqual(self.dates(2)[2], mark)
        self.assertEqual(self.depot.value("select count(*) from reservation where redigeret = 'SL'"), 2)


class ConcurrentReservationsTest(unittest.TestCase):
    TEACHERS = 20

    def test_twenty_teachers_at_once(self):
        sql = SCALE_FIXTURE + "".join(
            "INSERT INTO lptabel (laerer, kode) VALUES ('T%02d', 'pw%d');"
            "INSERT INTO holdlaer (laerer, hold) VALUES ('T%02d', '%dx');" % (i, i, i, i) for i in range(self.TEACHERS))
        with tempfile.TemporaryDirectory() as tmp:
            depot = harness.Depot(tmp, sql)
            requests = []
            for i in range(self.TEACHERS):
                fields = title_form("T%02d" % i, "pw%d" % i, "", Hold="%dx" % i, opret="Opret ny reservation")
                requests.append(("/reserver", urllib.parse.urlencode(fields).encode()))
            harness.teachers_at_once(self, depot, requests,
                                     "select resnr, laerer, hold from reservation where resnr > 21", 22,
                                     [("T%02d" % i, "%dx" % i) for i in range(self.TEACHERS)])


if __name__ == "__main__":
    harness.main()
