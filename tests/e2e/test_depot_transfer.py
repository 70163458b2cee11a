#!/usr/bin/python3
"""The depot's desktop system and the teachers working at the same time, through the real
web_muno.cgi: the log lines of a fetch; a fetch followed by removals; orders placed or
changed between a fetch and a removal, which must survive it; and sub-group
confirmations of many teachers at once, whose lists of unticked students must not mix."""
import os
import re
import tempfile
import unittest

import harness

PASSWORD = "DepotKode"


class Depot(harness.Depot):
    def __init__(self, tmp):
        super().__init__(tmp)
        self.sql("INSERT INTO webparam (lectiokode, farve, startfarve, websmtpuser) "
                 "VALUES ('kode', 'E0E0E0', 'C0FFFF', ?)", PASSWORD)
        self.sql("INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'pwab'), ('CD', 'pwcd')")
        self.sql("INSERT INTO bog2 (bognummer, titel) VALUES (12, 'Fysik C')")
        self.sql("INSERT INTO holdfuld (hold, lærer, antal) VALUES ('2b', 'AB,CD', 3)")

    sql = harness.Depot.rows

    def post(self, path, body):
        """The answer's body (after the header block)."""
        r = self.run(path, body.encode("cp1252"))
        assert r.code == 0, r.err
        assert r.out.startswith(b"Status: 200 OK"), r.out[:300]
        return r.body.decode("cp1252")

    def fetch(self):
        return self.post("/laesbestil", "password=" + PASSWORD)

    def remove(self, book, cls):
        return self.post("/sletbestil", "password=%s&bognr=%s&hold=%s" % (PASSWORD, book, cls.replace(" ", "+")))

    def order(self, teacher, cls, book, udlever=1, resnr=None, dato=None, students=()):
        self.sql("INSERT INTO webbestil (resnr, laerer, holdnavn, bognummer, titel, antal, udlever, Dato) "
                 "VALUES (?, ?, ?, ?, 'Fysik C', 3, ?, ?)", resnr, teacher, cls, book, udlever, dato)
        for s in students:
            self.sql("INSERT INTO webbestil_elev (laerer, hold, bognummer, elevnummer) VALUES (?, ?, ?, ?)",
                     teacher, cls, book, s)

    def waiting(self):
        return self.sql("SELECT laerer, holdnavn, bognummer, udlever FROM webbestil ORDER BY rowid")

    def sub_groups(self):
        return self.sql("SELECT laerer, hold, bognummer, elevnummer FROM webbestil_elev ORDER BY rowid")


def records(export):
    """The export as the desktop system reads it: one dict per order, then the loans."""
    orders, current = [], {}
    for item in export.split("<BR>")[:-1]:
        key, _, value = item.strip('"').partition("=")
        if key == "Slutpost":
            orders.append(current)
            current = {}
        elif key == "Elevnr" and "laerer" in current:
            current.setdefault("Elevnr", []).append(value)
        else:
            current[key] = value
    return orders


class LogTest(unittest.TestCase):
    def test_fetch_writes_its_log_lines_only_into_an_existing_log(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot = Depot(tmp)
            depot.fetch()  # no log file: none is made
            self.assertFalse(os.path.exists(os.path.join(depot.dir, "log_web.txt")))
            log = os.path.join(depot.dir, "log_web.txt")
            open(log, "wb").close()
            depot.fetch()
            depot.post("/laesbestil", "password=forkert")
            with open(log, "rb") as f:
                raw = f.read()
            # The log says whether the password was right, never the password, right or wrong.
            self.assertNotIn(PASSWORD.encode(), raw)
            self.assertNotIn(b"forkert", raw)
            messages = [re.sub(r"^\d\d-\d\d-\d{4},\d\d:\d\d:\d\d,", "", line)
                        for line in raw.decode("cp1252").split("\r\n")]
            self.assertEqual(messages, ["Startet", "Passwd korrekt", "Webbestil åbnet",
                                        "Startet", "Passwd ikke korrekt", ""])


class FetchAndRemoveTest(unittest.TestCase):
    def test_fetched_orders_are_removed_one_call_each_with_their_own_sub_groups(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot = Depot(tmp)
            depot.order("AB", "2b", 12, resnr=1, dato="2026-04-30 09:00:00", students=(101, 102))
            depot.order("CD", "2b", 12, udlever=0)
            depot.order("CD", "2b", 12, udlever=1, students=(103,))  # CD's sub-group of the same book
            self.assertEqual([r["laerer"] for r in records(depot.fetch())], ["AB", "CD", "CD"])
            self.assertEqual(depot.remove(12, "2b"), "Slettet")
            # AB's order and sub-group are gone; CD's rows still wait, with CD's sub-group.
            self.assertEqual(depot.waiting(), [("CD", "2b", 12, 0), ("CD", "2b", 12, 1)])
            self.assertEqual(depot.sub_groups(), [("CD", "2b", 12, 103)])
            self.assertEqual(depot.remove(12, "2b"), "Slettet")
            self.assertEqual(depot.remove(12, "2b"), "Slettet")
            self.assertEqual(depot.waiting(), [])
            self.assertEqual(depot.sub_groups(), [])
            self.assertEqual(depot.remove(12, "2b"), "Kunne ikke findes/slettes")

    def test_an_empty_class_removes_nothing(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot = Depot(tmp)
            depot.order("AB", None, 12, students=(101,))
            depot.fetch()
            self.assertEqual(depot.remove(12, ""), "Kunne ikke findes/slettes")
            self.assertEqual(depot.waiting(), [("AB", None, 12, 1)])
            self.assertEqual(len(depot.sub_groups()), 1)


class RaceTest(unittest.TestCase):
    def test_an_order_placed_after_the_fetch_survives_the_removal(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot = Depot(tmp)
            depot.order("AB", "2b", 12, resnr=1, dato="2026-04-30 09:00:00", students=(101,))
            depot.fetch()
            # AB withdraws her order on the order page; CD orders the same book for the
            # class, with a sub-group, before the depot removes what it fetched.
            depot.sql("DELETE FROM webbestil WHERE laerer = 'AB'")
            depot.order("CD", "2b", 12, resnr=1, dato="2026-04-30 09:05:00", students=(102,))
            self.assertEqual(depot.remove(12, "2b"), "Kunne ikke findes/slettes")
            self.assertEqual(depot.waiting(), [("CD", "2b", 12, 1)])
            self.assertEqual(depot.sub_groups(), [("CD", "2b", 12, 102)])
            # The next fetch hands CD's order over with its sub-group.
            [cd] = records(depot.fetch())
            self.assertEqual((cd["laerer"], cd["Elevnr"]), ("CD", ["102"]))
            self.assertEqual(depot.remove(12, "2b"), "Slettet")
            self.assertEqual(depot.waiting(), [])

    def test_a_recall_after_the_fetch_waits_beside_the_order_for_the_next_fetch(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot = Depot(tmp)
            depot.order("AB", "2b", 12)
            depot.fetch()
            answer = depot.post("/hjemkald", "Password=pwab&Laerer=AB&2b%2612=on")
            self.assertIn("F&oslash;lgende hjemkaldelser er sendt til bogdepotet", answer)
            # The fetched order is removed; the recall was never fetched and stays.
            self.assertEqual(depot.remove(12, "2b"), "Slettet")
            self.assertEqual(depot.waiting(), [("AB", "2b", 12, 0)])
            self.assertEqual(depot.remove(12, "2b"), "Kunne ikke findes/slettes")
            [recall] = records(depot.fetch())
            self.assertEqual(recall["udlever"], "False")
            self.assertEqual(depot.remove(12, "2b"), "Slettet")

    # A change the teacher makes to a fetched order before the depot removes it: the
    # removal must leave the order, and the next fetch carries the change.
    CHANGES = [
        ("new comment", "/konfirmer", "laerer=AB&hold=2b&bog=12&niv=0&kommentar=senere&password=pwab",
         lambda r: r["kommentar"] == "senere"),
        ("narrowed sub-group", "/Konfirmer_under", "laerer=AB&hold=2b&bog=12&ho122b_2=on&ok=OK&laerer=Slut&password=pwab",
         lambda r: r.get("Elevnr") == ["102"]),
        ("widened sub-group", "/Konfirmer_under",
         "laerer=AB&hold=2b&bog=12&ho122b_1=on&ho122b_2=on&ho122b_3=on&ok=OK&laerer=Slut&password=pwab",
         lambda r: sorted(r.get("Elevnr", [])) == ["101", "102", "103"]),
    ]

    def test_a_change_after_the_fetch_keeps_the_order_for_the_next_fetch(self):
        for name, path, body, carried in self.CHANGES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                depot = Depot(tmp)
                for s in (101, 102, 103):
                    depot.sql("INSERT INTO elev2 (elevnr, fornavn, klasse) VALUES (?, 'E', ',2b,')", s)
                depot.order("AB", "2b", 12, resnr=1, students=(101,))
                depot.fetch()
                depot.post(path, body)
                self.assertEqual(depot.remove(12, "2b"), "Kunne ikke findes/slettes")
                self.assertEqual(depot.waiting(), [("AB", "2b", 12, 1)])
                [again] = records(depot.fetch())
                self.assertTrue(carried(again), again)
                self.assertEqual(depot.remove(12, "2b"), "Slettet")
                self.assertEqual((depot.waiting(), depot.sub_groups()), ([], []))

    def test_a_refreshed_title_or_class_size_still_removes_what_the_depot_acts_on_keeps(self):
        # The pages refresh a waiting row's title and class size without making it another
        # order; a changed teacher, kind, number or date is another order the depot has not seen.
        cases = [("titel", "Fysik C, 2. udgave", "Slettet"), ("antal", 4, "Slettet"),
                 ("laerer", "CD", "Kunne ikke findes/slettes"), ("udlever", 0, "Kunne ikke findes/slettes"),
                 ("resnr", 2, "Kunne ikke findes/slettes"),
                 ("Dato", "2026-05-02 08:00:00", "Kunne ikke findes/slettes")]
        for column, value, answer in cases:
            with self.subTest(column=column), tempfile.TemporaryDirectory() as tmp:
                depot = Depot(tmp)
                depot.order("AB", "2b", 12, resnr=1, dato="2026-04-30 09:00:00", students=(101,))
                depot.fetch()
                depot.sql("UPDATE webbestil SET %s = ?" % column, value)
                self.assertEqual(depot.remove(12, "2b"), answer)
                left = depot.sql("SELECT %s FROM webbestil" % column)
                self.assertEqual(left, [] if answer == "Slettet" else [(value,)])


class ConcurrentSubGroupsTest(unittest.TestCase):
    TEACHERS = 12

    def test_confirmations_at_the_same_moment_keep_their_own_students(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot = Depot(tmp)
            expected = {}
            bodies = []
            for t in range(self.TEACHERS):
                teacher, cls = "T%02d" % t, "%dx" % t
                students = [1000 * (t + 1) + s for s in range(1, 7)]
                for s in students:
                    depot.sql("INSERT INTO elev2 (elevnr, fornavn, klasse) VALUES (?, 'E', ?)", s, "," + cls + ",")
                # Before: every student recorded; each teacher ticks another pair of rows.
                depot.order(teacher, cls, 12, students=students)
                depot.sql("INSERT INTO lptabel (laerer, kode) VALUES (?, ?)", teacher, "pw" + teacher)
                ticked = [t % 6 + 1, (t + 3) % 6 + 1]
                expected[teacher] = sorted(students[r - 1] for r in ticked)
                boxes = "".join("&ho12%s_%d=on" % (cls, r) for r in ticked)
                bodies.append("laerer=%s&hold=%s&bog=12%s&ok=Godkend+undergrupper&laerer=Slut&password=pw%s"
                              % (teacher, cls, boxes, teacher))
            requests = [("/Konfirmer_under", b.encode("cp1252")) for b in bodies]
            for r in harness.post_all_at_once(depot, requests):
                self.assertEqual(r.code, 0, r.err)
                self.assertIn(b"til en undergruppe af eleverne i", r.out)
            got = {}
            for teacher, _, _, student in depot.sub_groups():
                got.setdefault(teacher, []).append(student)
            self.assertEqual({k: sorted(v) for k, v in got.items()}, expected)


if __name__ == "__main__":
    harness.main()
