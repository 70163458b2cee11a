#!/usr/bin/python3
"""What teachers write stays theirs and stays what it was, through the real web_muno.cgi:
a waiting order or recall is found by teacher, class, book and kind on every page that
writes one, so an order and a recall (or two teachers' rows) of one class and book wait
side by side; the older order form withdraws only what it wrote itself; an order's
sub-group goes with the order; an ordered loan ("BS") gets no year-end code; reservation
dates are real and in order; a lent copy counts once in the calendar; and a depot that
cannot be written gives the error page and keeps nothing. Each test reads the stored
rows back."""
import re
import sqlite3
import tempfile
import unittest
import urllib.parse

import harness

FIXTURE = """
INSERT INTO webparam (lectiokode, farve, startfarve, websmtpuser, vis_ikke_menu)
  VALUES ('skolekode', 'E0E0E0', 'C0FFFF', 'DepotKode', 1);
INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('u.jpg', 'Udenkelt', 1), ('r.jpg', 'reserver', 1),
  ('a.jpg', 'aarsslutning', 1);
INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'pwab'), ('CD', 'pwcd');
INSERT INTO holdfuld (hold, lærer, antal, kode) VALUES ('2b', 'AB', 3, 'FY');
INSERT INTO holdlaer (laerer, hold, kode) VALUES ('AB', '2b', 'FY'), ('CD', '2b', 'FY');
INSERT INTO bog2 (bognummer, titel, fag, antal, total) VALUES (12, 'Fysik C', 'Fysik', 10, 40),
  (13, 'Fysik B', 'Fysik', 0, 40);
INSERT INTO elev2 (elevnr, fornavn, efternavn, klasse, stamklasse) VALUES
  (101, 'Anna', 'Hansen', ',2b,', '2b'), (102, 'Bo', 'Jensen', ',2b,', '2b'), (103, 'Carl', 'Nielsen', ',2b,', '2b');
"""

ORDER_FIELDS = "resnr, laerer, holdnavn, bognummer, udlever, kommentar"


class Depot(harness.Depot):
    def __init__(self, tmp, sql=""):
        super().__init__(tmp, FIXTURE + sql)

    def post(self, path, fields, query=None):
        """(status code, page text) of a form post; fields is a list of pairs."""
        body = urllib.parse.urlencode(fields, encoding="cp1252").encode()
        r = self.run(path, body, query=query, timeout=60)
        assert r.code == 0, r.err
        return r.status, r.text()

    def orders(self):
        return self.rows("SELECT %s FROM webbestil ORDER BY rowid" % ORDER_FIELDS)

    def sub_group(self):
        return self.rows("SELECT laerer, hold, bognummer, elevnummer FROM webbestil_elev ORDER BY rowid")


def order_row(resnr, teacher, kind, comment=None):
    return (resnr, teacher, "2b", 12, kind, comment)


def insert_orders(*rows):
    return "".join("INSERT INTO webbestil (%s) VALUES (%s, '%s', '2b', 12, %d, %s);\n" % (
        ORDER_FIELDS, "NULL" if r is None else r, t, k, "NULL" if c is None else "'%s'" % c) for r, t, k, c in rows)


# ---------------------------------------------------------------- recalls and orders side by side

class RecallBesideOrderTest(unittest.TestCase):
    """A recall of AB's, from /hjemkald or the recall page, never touches a waiting order
    (AB's or CD's) of the same class and book; a second recall edits the first."""

    HJEMKALD = ("/hjemkald", [("Password", "pwab"), ("Laerer", "AB"), ("2b&12", "on")])
    RECALL_PAGE = ("/form_laerer_u", [("Laerer", "AB"), ("password", "pwab"), ("Hold", "2b"),
                                      ("godkend", "Godkend hjemkaldelser"), ("2b&12", "on")])

    CASES = [
        ("AB's order with comment and sub-group, /hjemkald", [HJEMKALD]),
        ("AB's order, the recall page", [RECALL_PAGE]),
        ("both ways one after the other", [HJEMKALD, RECALL_PAGE, HJEMKALD]),
    ]

    def test_a_recall_waits_beside_the_orders(self):
        for name, steps in self.CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                depot = Depot(tmp, insert_orders((7, "AB", 1, "k"), (8, "CD", 1, None)) +
                              "INSERT INTO webbestil_elev (laerer, hold, bognummer, elevnummer) "
                              "VALUES ('AB', '2b', 12, 101);")
                for path, fields in steps:
                    status, _ = depot.post(path, fields)
                    self.assertEqual(status, 200)
                orders = depot.orders()
                self.assertEqual(orders[:2], [order_row(7, "AB", 1, "k"), order_row(8, "CD", 1)])
                self.assertEqual([(o[1], o[4]) for o in orders[2:]], [("AB", 0)])
                self.assertEqual(depot.sub_group(), [("AB", "2b", 12, 101)])


class NormalOrderTest(unittest.TestCase):
    """The normal-mode order list (/lav_sommerbestil?normalbestil) and its confirmation
    (/konfirmer) write only AB's own order of the class and book."""

    START = [(None, "CD", 0, "cd-hjemkald"), (5, "CD", 1, "cd-ordre"), (None, "AB", 0, "ab-hjemkald")]

    def test_an_order_from_the_list_is_appended_beside_the_waiting_rows(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot = Depot(tmp, insert_orders(*self.START))
            status, _ = depot.post("/lav_sommerbestil", [("laerkode", "AB"), ("password", "pwab"), ("12", "2b")],
                                   query="normalbestil")
            self.assertEqual(status, 200)
            orders = depot.orders()
            self.assertEqual(orders[:3], [order_row(*r) for r in self.START])
            self.assertEqual([(o[1], o[4]) for o in orders[3:]], [("AB", 1)])
            # Its confirmation sets the comment of AB's order only.
            depot.post("/konfirmer", [("laerer", "AB"), ("hold", "2b"), ("bog", "12"), ("niv", "0"),
                                      ("kommentar", "til AB"), ("password", "pwab")])
            self.assertEqual([o[5] for o in depot.orders()], ["cd-hjemkald", "cd-ordre", "ab-hjemkald", "til AB"])


# ---------------------------------------------------------------- the older order form

class BestilFormTest(unittest.TestCase):
    """/bestil: an order raises the book's count and writes its own class loan; the recall
    of the same teacher withdraws exactly that; a form without "ud" or "ind" writes nothing."""

    OLD_LOAN = "INSERT INTO hold2win (holdnr, bognummer, lærer, fag, uddato) VALUES ('2b', 12, 'XY', 'FY', '2020-08-20');"

    def form(self, udind):
        fields = [("Bognummer", "12"), ("Laerer", "pwab"), ("Hold", "2b"), ("kommentar", "")]
        return fields + ([("udind", udind)] if udind is not None else [])

    def state(self, depot):
        return (depot.orders(), depot.rows("SELECT holdnr, lærer, fag, Hjem_antal FROM hold2win ORDER BY rowid"),
                depot.value("SELECT antal FROM bog2 WHERE bognummer = 12"))

    def test_an_order_withdrawn_by_the_recall_leaves_the_class_loan_and_count_as_they_were(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot = Depot(tmp, self.OLD_LOAN)
            before = self.state(depot)
            depot.post("/bestil", self.form("ud"))
            orders, loans, count = self.state(depot)
            self.assertEqual([(o[1], o[4]) for o in orders], [("AB", 1)])
            self.assertEqual(loans, before[1] + [("2b", "AB", "Best", 3)])
            self.assertEqual(count, 13)
            status, page = depot.post("/bestil", self.form("ind"))
            self.assertIn("hjemkaldt hos boginspektor", page)
            self.assertEqual(self.state(depot), before)

    def test_a_form_without_a_kind_registers_nothing(self):
        for udind in (None, "", "x"):
            with self.subTest(udind=udind), tempfile.TemporaryDirectory() as tmp:
                depot = Depot(tmp, self.OLD_LOAN)
                before = self.state(depot)
                status, page = depot.post("/bestil", self.form(udind))
                self.assertEqual(status, 200)
                self.assertIn("FEJL : Oplysningerne", page)
                self.assertEqual(self.state(depot), before)


# ---------------------------------------------------------------- the order page

def order_page_fields(teacher="AB", **more):
    fields = {"Laerer": teacher, "masterpassword": "", "password": "pwab", "Hold": "2b", "titel": "Bognummer=12",
              "valgt": "12 : (Rest/Total) Fysik C", "Kommentar": "", "datobestil": "", "valgbestil": ""}
    fields.update(more)
    return list(fields.items())


class OrderPageTest(unittest.TestCase):
    def test_delete_takes_the_orders_sub_group_and_never_a_recall(self):
        # (ticked resnr, rows left, sub-group left)
        cases = [
            ("7", [order_row(9, "AB", 0)], []),                           # AB's order and its students go
            ("9", [order_row(7, "AB", 1), order_row(9, "AB", 0)], [101]),  # a recall is not an order
        ]
        for resnr, left, students in cases:
            with self.subTest(resnr=resnr), tempfile.TemporaryDirectory() as tmp:
                depot = Depot(tmp, insert_orders((7, "AB", 1, None), (9, "AB", 0, None)) +
                              "INSERT INTO webbestil_elev (laerer, hold, bognummer, elevnummer) "
                              "VALUES ('AB', '2b', 12, 101);")
                depot.post("/form_bestil", order_page_fields(resnr=resnr, Delete="Slet valgte post"))
                self.assertEqual(depot.orders(), left)
                self.assertEqual([s[3] for s in depot.sub_group()], students)

    def test_a_new_order_goes_to_the_whole_class_whatever_students_were_left(self):
        # Students recorded for an order that is gone (a depot of older days) are no
        # sub-group of the next order of the class and book, on any page that makes one.
        stale = ("INSERT INTO webbestil_elev (laerer, hold, bognummer, elevnummer) VALUES ('AB', '2b', 12, 101),"
                 "('CD', '2b', 12, 102), ('AB', 'EnkeltUd', 12, 103);")
        orders = [
            ("/form_bestil", None, order_page_fields(opret="Bestil nu")),
            ("/lav_sommerbestil", "normalbestil", [("laerkode", "AB"), ("password", "pwab"), ("12", "2b")]),
            ("/bestil", None, [("Bognummer", "12"), ("Laerer", "pwab"), ("Hold", "2b"), ("kommentar", ""),
                               ("udind", "ud")]),
        ]
        for path, query, fields in orders:
            with self.subTest(path), tempfile.TemporaryDirectory() as tmp:
                depot = Depot(tmp, stale)
                depot.post(path, fields, query=query)
                self.assertEqual([(o[1], o[4]) for o in depot.orders()], [("AB", 1)])
                self.assertEqual(depot.sub_group(), [("CD", "2b", 12, 102), ("AB", "EnkeltUd", 12, 103)])

    def test_a_new_order_after_a_deleted_one_goes_to_the_whole_class(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot = Depot(tmp)
            depot.post("/form_bestil", order_page_fields(opret="Bestil nu"))
            [(resnr, *_)] = depot.orders()
            depot.post("/Konfirmer_under", [("laerer", "AB"), ("hold", "2b"), ("bog", "12"), ("ho122b_1", "on"),
                                            ("ok", "OK"), ("laerer", "Slut"), ("password", "pwab")])
            self.assertEqual(depot.sub_group(), [("AB", "2b", 12, 101)])
            depot.post("/form_bestil", order_page_fields(resnr=str(resnr), Delete="Slet valgte post"))
            depot.post("/form_bestil", order_page_fields(opret="Bestil nu"))
            self.assertEqual(len(depot.orders()), 1)
            self.assertEqual(depot.sub_group(), [])
            export = depot.post("/laesbestil", [("password", "DepotKode")])[1]
            self.assertNotIn("Elevnr", export)


# ---------------------------------------------------------------- year-end codes

class OrderedLoanYearEndTest(unittest.TestCase):
    """A loan ordered and not yet handed out ("BS") shows no year-end choice and keeps its
    mark whatever is posted; a handed-out loan beside it takes the choice."""

    LOANS = ("INSERT INTO hold2win (holdnr, bognummer, lærer, fag, status) VALUES "
             "('2b', 12, 'AB', 'FY', 'BS'), ('2b', 13, 'AB', 'FY', '');")

    def statuses(self, depot):
        return depot.rows("SELECT bognummer, status FROM hold2win ORDER BY bognummer")

    def test_no_choice_is_offered_or_stored(self):
        saves = [
            ("/lav_hjemkald", None, [("Laerer", "AB"), ("password", "pwab"), ("2b&12", "0"), ("2b&13", "1")]),
            ("/lav_hjemkald", None, [("Laerer", "AB"), ("password", "pwab"), ("2b&12", "2"), ("2b&13", "1")]),
            ("/aarsslutning", None, [("Laerer", "AB"), ("password", "pwab"), ("godkend", "x"), ("2b&12", "1"),
                                     ("2b&13", "1")]),
        ]
        for path, query, fields in saves:
            with self.subTest(path=path, fields=fields), tempfile.TemporaryDirectory() as tmp:
                depot = Depot(tmp, self.LOANS)
                depot.post(path, fields, query=query)
                self.assertEqual(self.statuses(depot), [(12, "BS"), (13, "AL")])
        shown = [
            ("/search_laerhold", "xz", [("Laerer", "AB"), ("Hold", "")]),
            ("/aarsslutning", None, [("Laerer", "AB"), ("password", "pwab")]),
        ]
        for path, query, fields in shown:
            with self.subTest(path=path), tempfile.TemporaryDirectory() as tmp:
                depot = Depot(tmp, self.LOANS)
                _, page = depot.post(path, fields, query=query)
                self.assertIn("Bestilt: Kan ikke ændres", page)
                self.assertNotRegex(page, 'name="2b&(amp;)?12"')
                self.assertRegex(page, 'name="2b&(amp;)?13"')


# ---------------------------------------------------------------- reservations

RESERVATION = ("INSERT INTO holdfuld (hold, lærer, antal) VALUES ('1a', 'AB', 10);"
               "INSERT INTO holdlaer (laerer, hold) VALUES ('AB', '1a');"
               "INSERT INTO reservation (resnr, bognummer, laerer, hold, uddato, hjemdato, antal) "
               "VALUES (1, 12, 'AB', '1a', %s, %s, 10);")
TODAY = "2026-08-10 10:00:00"


def reservation_fields(**more):
    fields = {"Laerer": "AB", "password": "pwab", "Hold": "1a", "titel": "Bognummer=12", "valgt": "12 : Fysik C",
              "resnr": "1"}
    fields.update(more)
    return list(fields.items())


class ReservationDateTest(unittest.TestCase):
    # (stored hand-out, stored return, udhjem, posted date, stored after, message shown)
    CASES = [
        ("NULL", "NULL", "ud", "31-02-2027", (None, None), "Datoen 31-02-2027 findes ikke i kalenderen"),
        ("NULL", "NULL", "ud", "abc", (None, None), "Datoen abc findes ikke i kalenderen"),
        ("NULL", "NULL", "hjem", "", (None, None), None),  # no day clicked: nothing to set
        ("'10-09-2026'", "NULL", "hjem", "01-09-2026", ("10-09-2026", None), "Hjemkaldelsesdatoen må ikke ligge før udleveringsdatoen"),
        ("NULL", "'10-09-2026'", "ud", "20-09-2026", (None, "10-09-2026"), "Hjemkaldelsesdatoen må ikke ligge før udleveringsdatoen"),
        ("'10-09-2026'", "NULL", "hjem", "10-09-2026", ("10-09-2026", "10-09-2026"), None),
        ("NULL", "'30-09-2026'", "ud", "5-9-2026", ("05-09-2026", "30-09-2026"), None),
    ]

    def test_a_date_that_is_no_day_or_out_of_order_is_refused(self):
        for uddato, hjemdato, udhjem, posted, stored, message in self.CASES:
            with self.subTest(udhjem=udhjem, posted=posted), tempfile.TemporaryDirectory() as tmp:
                depot = Depot(tmp, RESERVATION % (uddato, hjemdato))
                body = urllib.parse.urlencode(reservation_fields(udhjem=udhjem, uddato=posted)).encode()
                r = depot.run("/reserver", body, faketime=TODAY)
                self.assertEqual(r.status, 200, r.err)
                self.assertEqual(depot.rows("SELECT uddato, hjemdato FROM reservation"), [stored])
                shown = re.findall(r"<br><B>([^<]*)</B>", r.text())
                self.assertEqual(shown, [message] if message else [])


class CalendarCountTest(unittest.TestCase):
    """Book 12 is held by classes 1a and fy1; student 101 is in both and has one copy,
    102 is in 1a only. Two copies are out, not three."""

    LOANS = ("INSERT INTO hold2win (holdnr, bognummer) VALUES ('1a', 12), ('fy1', 12), ('fy1', 12);"
             "INSERT INTO elev2 (elevnr, fornavn, klasse) VALUES (201, 'A', ',1a,fy1,'), (202, 'B', ',1a,');"
             "INSERT INTO ud2 (elevnummer, bognummer, uddato) VALUES (201, 12, '2026-08-01'), (202, 12, '2026-08-01');")

    def test_each_lent_copy_counts_once(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot = Depot(tmp, RESERVATION % ("NULL", "NULL") + self.LOANS)
            body = urllib.parse.urlencode(reservation_fields()).encode()
            page = depot.run("/reserver", body, faketime=TODAY).text()
            day = re.search(r'id="20-08-2026" ondblClick="saetdato\(\'20-08-2026\'\)"  onclick="document.getElementById'
                            r'\(\'holdoversigt\'\)\.value=\'([^\']*)\'">(\d+)<', page)
            self.assertEqual((day.group(1), day.group(2)), ("1a", "2"))


# ---------------------------------------------------------------- initials

class TypedInitialsTest(unittest.TestCase):
    """Initials typed in lower case are stored as the depot keeps them, so the row is in the
    teacher's own overview, export and date rights."""

    def test_rows_carry_the_depots_initials(self):
        cases = [
            ("/form_bestil", None, order_page_fields("ab", opret="Bestil nu"),
             "SELECT laerer FROM webbestil UNION ALL SELECT lærer FROM hold2win",
             "Oversigt over de bestillinger, du har lavet"),
            ("/Udenkelt", None, [("Laerer", "ab") if k == "Laerer" else (k, v) for k, v in LOAN_FIELDS],
             "SELECT laerer FROM webbestil_elev", "Oversigt over registrerede udl"),
            ("/reserver", TODAY, [("Laerer", "ab") if k == "Laerer" else (k, v)
                                  for k, v in reservation_fields(opret="Opret")],
             "SELECT laerer FROM reservation WHERE resnr = 2", None),
        ]
        for path, today, fields, stored, overview in cases:
            with self.subTest(path), tempfile.TemporaryDirectory() as tmp:
                depot = Depot(tmp, RESERVATION % ("NULL", "NULL"))
                body = urllib.parse.urlencode(fields, encoding="cp1252").encode()
                page = depot.run(path, body, faketime=today).text()
                self.assertEqual({r[0] for r in depot.rows(stored)}, {"AB"})
                if overview:
                    self.assertIn(overview, page)

    def test_a_reservation_made_as_ab_gets_its_dates_from_AB(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot = Depot(tmp, (RESERVATION % ("NULL", "NULL")).replace("'AB', '1a', NULL", "'ab', '1a', NULL"))
            body = urllib.parse.urlencode(reservation_fields(udhjem="ud", uddato="01-09-2026")).encode()
            depot.run("/reserver", body, faketime=TODAY)
            self.assertEqual(depot.rows("SELECT uddato FROM reservation"), [("01-09-2026",)])


# ---------------------------------------------------------------- failed writes

LOAN_FIELDS = [("Laerer", "AB"), ("masterpassword", ""), ("password", "pwab"), ("Slutdato", "7 dage"),
               ("titel", "Bognummer=12"), ("valgt", "12 : Fysik C"), ("elevnavn", "101"),
               ("valgt_elev", "101 : Anna Hansen 2b"), ("opret", "Udlån bogen til eleven")]


def failing(table, event="INSERT"):
    """A trigger that refuses every write of that kind to the table, as a full disk would."""
    return ("CREATE TRIGGER fails_%s_%s BEFORE %s ON %s BEGIN SELECT RAISE(ABORT, 'database or disk is full'); "
            "END;" % (table, event.lower(), event, table))


class FailedWriteTest(unittest.TestCase):
    """Every write path answers a depot that refuses a write with the error page, and the
    rows it wrote before the refusal are gone with it."""

    # (name, extra SQL, path, query, fields, tables read back)
    CASES = [
        ("individual loan", failing("webbestil_elev"), "/Udenkelt", None, LOAN_FIELDS, ["ud2", "webbestil_elev"]),
        ("order page", failing("hold2win"), "/form_bestil", None, order_page_fields(opret="Bestil nu"),
         ["webbestil", "hold2win"]),
        ("/hjemkald", insert_orders((None, "AB", 0, None)).replace("'2b', 12", "'2b', 13") + failing("webbestil", "UPDATE"),
         "/hjemkald", None, [("Password", "pwab"), ("Laerer", "AB"), ("2b&12", "on"), ("2b&13", "on")], ["webbestil"]),
        ("recall page", "INSERT INTO hold2win (holdnr, bognummer, fag) VALUES ('2b', 12, 'FY');" +
         failing("hold2win", "UPDATE"), "/form_laerer_u", None, RecallBesideOrderTest.RECALL_PAGE[1],
         ["webbestil", "hold2win"]),
        ("/lav_hjemkald", "INSERT INTO hold2win (holdnr, bognummer, fag) VALUES ('2b', 12, 'FY'), ('2b', 13, 'FY');"
         "CREATE TRIGGER fails_13 BEFORE UPDATE ON hold2win WHEN old.bognummer = 13 "
         "BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END;", "/lav_hjemkald", None,
         [("Laerer", "AB"), ("password", "pwab"), ("2b&12", "1"), ("2b&13", "1")], ["hold2win"]),
        ("/bestil", failing("hold2win"), "/bestil", None,
         [("Bognummer", "12"), ("Laerer", "pwab"), ("Hold", "2b"), ("kommentar", ""), ("udind", "ud")],
         ["webbestil", "hold2win", "bog2"]),
        ("sub-group", insert_orders((5, "AB", 1, None)) + failing("webbestil_elev"), "/Konfirmer_under", None,
         [("laerer", "AB"), ("hold", "2b"), ("bog", "12"), ("ho122b_1", "on"), ("ok", "OK"), ("laerer", "Slut"),
          ("password", "pwab")],
         ["webbestil_elev"]),
        ("reservation", failing("reservation"), "/reserver", None, reservation_fields(opret="Opret"),
         ["reservation"]),
    ]

    def test_a_refused_write_gives_the_error_page_and_keeps_nothing(self):
        for name, sql, path, query, fields, tables in self.CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                depot = Depot(tmp, RESERVATION % ("NULL", "NULL") + sql)
                before = [depot.rows("SELECT * FROM %s ORDER BY rowid" % t) for t in tables]
                status, page = depot.post(path, fields, query=query)
                self.assertEqual(status, 500, page[:400])
                self.assertIn("database or disk is full", page)
                self.assertEqual([depot.rows("SELECT * FROM %s ORDER BY rowid" % t) for t in tables], before)

    def test_an_individual_loan_in_a_depot_locked_past_the_busy_timeout_gives_the_error_page(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot = Depot(tmp)
            lock = sqlite3.connect(depot.db, isolation_level=None)
            lock.execute("BEGIN IMMEDIATE")
            try:
                status, page = depot.post("/Udenkelt", LOAN_FIELDS)
            finally:
                lock.execute("ROLLBACK")
                lock.close()
            self.assertEqual(status, 500)
            self.assertNotIn("har allerede bogen", page)
            self.assertEqual(depot.rows("SELECT * FROM ud2") + depot.rows("SELECT * FROM webbestil_elev"), [])


if __name__ == "__main__":
    harness.main()
