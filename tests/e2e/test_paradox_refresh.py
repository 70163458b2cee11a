#!/usr/bin/python3
"""`webmuno refresh` on a depot imported from the desktop system's Paradox tables: teachers
write on the web (an order, a reservation, a password change, a recall mark, an
individual loan), the depot's staff change the desktop's tables (a new student, a returned
loan, a changed title, a password of their own), and after the refresh both sides'
changes are in the depot, with the web's winning where both changed a value. Requests
run against the depot all through refreshes and none fails. A refresh that finds no file
changed reads nothing; once the desktop takes a web change up, its own changes come
through again."""
import os
import subprocess
import tempfile
import threading
import time
import unittest

import harness
import paradox_tables


def refresh(px, depot):
    r = subprocess.run([harness.TOOL, "refresh", px, depot.location], capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stderr
    return r.stdout


def ok(response):
    return response.code == 0 and response.out.startswith(b"Status: 200 OK\r\n")


def desktop_changes(tables):
    """A new student, a returned loan, a changed title, a new desktop column value on a
    class loan the web marked, another teacher name and a password set on the desktop."""
    tables["elev2.DB"].rows.append([1004, "Ida", "Kjær", None, ",2b,", "2b", "ida", None, None, None, None])
    tables["Ud2.DB"].rows = [r for r in tables["Ud2.DB"].rows if (r[0], r[1]) != (1001, 7)]
    tables["Bog2.DB"].rows[1][1] = "Fysik B, 2. udgave"
    tables["Hold2win.DB"].rows[0][4] = "DAN"
    tables["lptabel.DB"].rows[0][3] = "Anne Bøgh Hansen"
    tables["lptabel.DB"].rows[1][1] = "desk"


class RefreshTest(unittest.TestCase):
    def test_both_sides_changes_are_kept_and_requests_never_fail(self):
        tables = paradox_tables.school()
        with tempfile.TemporaryDirectory() as tmp:
            px = os.path.join(tmp, "px")
            paradox_tables.write(px, tables.values())
            depot = harness.Depot(tmp, paradox=px)
            self.assertIn("Nothing changed", refresh(px, depot))

            paradox_tables.web_writes(depot)
            desktop_changes(tables)
            paradox_tables.write(px, tables.values())

            # Requests all through refreshes: a student's loans read and reservations
            # made; a write that meets a refresh waits for it.
            failures, done, answered, spans, refreshes = [], threading.Event(), [], [], []

            def requests():
                n = 0
                while not done.is_set() or n < 5:
                    n += 1
                    started = time.monotonic()
                    for r in (depot.run("/record", query="1003&Alle"),
                              depot.run("/reserver", paradox_tables.reservation_form("CD", "ny1", "2b", 42, "Fysik B"))):
                        (answered if ok(r) else failures).append(r.out[:200] + r.err.encode())
                    spans.append((started, time.monotonic()))

            def timed_refresh():
                started = time.monotonic()
                out = refresh(px, depot)
                refreshes.append((started, time.monotonic()))
                return out

            worker = threading.Thread(target=requests)
            worker.start()
            try:
                first = timed_refresh()
                for _ in range(4):  # the desktop saves its tables again and again
                    time.sleep(0.05)
                    paradox_tables.write(px, tables.values())
                    timed_refresh()
            finally:
                done.set()
                worker.join()
            self.assertEqual(failures, [])
            self.assertTrue(any(a < d and c < b for a, b in spans for c, d in refreshes), "no request met a refresh")
            made = depot.value("SELECT count(*) FROM reservation WHERE laerer = 'CD' AND hold = '2b' AND bognummer = 42")
            self.assertEqual(made, len(answered) // 2)

            self.assertRegex(first, r"elev2 +elev2\.DB.* 5 rows read, 5 written")
            self.assertRegex(first, r"hold2win +Hold2win\.DB.* 2 rows read, 3 written \(kept from the web: 1 rows "
                                    r"added, 2 values changed\)")
            self.assertRegex(first, r"webbestil +webbestil\.DB +not read: its rows are written on the web")

            # The desktop's changes.
            self.assertEqual(depot.value("SELECT fornavn FROM elev2 WHERE elevnr = 1004"), "Ida")
            self.assertEqual(depot.value("SELECT titel FROM bog2 WHERE bognummer = 42"), "Fysik B, 2. udgave")
            self.assertEqual(depot.rows("SELECT elevnummer, bognummer FROM ud2 ORDER BY rowid"),
                             [(1002, 7), (1003, 42), (1002, 42)])
            self.assertEqual(depot.rows("SELECT laerer, kode, navn FROM lptabel ORDER BY rowid"),
                             [("AB", "pwab", "Anne Bøgh Hansen"), ("CD", "ny1", "Carl Dæhn"),
                              ("LSØ", "lsø123", "Lise Søgård")])
            # The web's: the recall mark beside the desktop's new subject code, the order's
            # class loan, the order, the recall and the reservation waiting for the depot.
            today = time.strftime("%Y-%m-%d")
            self.assertEqual(depot.rows("SELECT holdnr, bognummer, status, fag, hjemkaldt, hjemdato FROM hold2win "
                                        "ORDER BY rowid"),
                             [("1a", 7, None, "DAN", 1, today), ("2b", 42, "AX", "FY", 0, None),
                              ("1a", 42, "BS", None, None, None)])
            self.assertEqual(depot.rows("SELECT laerer, holdnavn, bognummer, udlever FROM webbestil ORDER BY rowid"),
                             [("CD", "2b", 42, 1), ("AB", "1a", 42, 1), ("AB", "1a", 7, 0)])
            self.assertEqual(depot.rows("SELECT laerer, hold, bognummer FROM reservation WHERE resnr > 2 "
                                        "AND laerer = 'AB'"), [("AB", "1a", 7)])
            self.assertEqual(depot.rows("SELECT laerer, hold, bognummer, elevnummer FROM webbestil_elev "
                                        "ORDER BY rowid"),
                             [("CD", "EnkeltUd", 7, 1003), ("AB", "EnkeltUd", 42, 1002)])

            # Nothing changed since: nothing is read.
            self.assertTrue(refresh(px, depot).startswith("Nothing changed in "))

    def test_the_desktop_takes_web_changes_over(self):
        tables = paradox_tables.school()
        with tempfile.TemporaryDirectory() as tmp:
            px = os.path.join(tmp, "px")
            paradox_tables.write(px, tables.values())
            depot = harness.Depot(tmp, paradox=px)
            paradox_tables.web_writes(depot)
            depot.rows("UPDATE hold2win SET status = 'AL' WHERE holdnr = '2b'")  # a recall choice on the web
            depot.rows("DELETE FROM holdmidl WHERE resnr = 1")                  # a next-year order cancelled

            # The depot hands the order and the individual loan out, takes the new password
            # up, fixes the recall of 2b ("AF") and marks the cancelled next-year order.
            tables["Hold2win.DB"].rows.append(["1a", 42, None, "AB", "FY", "2026-08-21", False, None, None, None])
            tables["Hold2win.DB"].rows[1][2] = "AF"
            tables["Ud2.DB"].rows.append([1002, 42, "2026-08-21", None, None, False, 0, "E0040100AAAA"])
            tables["lptabel.DB"].rows[1][1] = "ny1"
            tables["holdmidl.DB"].rows[0][4] = "EJ"
            paradox_tables.write(px, tables.values())
            refresh(px, depot)
            self.assertEqual(depot.rows("SELECT holdnr, bognummer, status, fag FROM hold2win ORDER BY rowid"),
                             [("1a", 7, None, "DA"), ("2b", 42, "AF", "FY"), ("1a", 42, None, "FY")])
            self.assertEqual(depot.rows("SELECT elevnummer, bognummer, RFID FROM ud2 WHERE uddato > '2026-08-19'"),
                             [(1002, 42, "E0040100AAAA")])
            self.assertEqual(depot.value("SELECT count(*) FROM holdmidl"), 0)  # the web's removal stands

            # The password the web set is now the desktop's too: the desktop's next
            # change comes through.
            self.assertEqual(depot.value("SELECT kode FROM lptabel WHERE laerer = 'CD'"), "ny1")
            tables["lptabel.DB"].rows[1][1] = "ny2"
            paradox_tables.write(px, tables.values())
            refresh(px, depot)
            self.assertEqual(depot.value("SELECT kode FROM lptabel WHERE laerer = 'CD'"), "ny2")

    def test_a_damaged_table_leaves_the_depot_unchanged(self):
        tables = paradox_tables.school()
        with tempfile.TemporaryDirectory() as tmp:
            px = os.path.join(tmp, "px")
            paradox_tables.write(px, tables.values())
            depot = harness.Depot(tmp, paradox=px)
            tables["elev2.DB"].rows.append([1004, "Ida", "Kjær", None, ",2b,", "2b", "ida", None, None, None, None])
            paradox_tables.write(px, tables.values())
            os.truncate(os.path.join(px, "Bog2.MB"), 4096)
            r = subprocess.run([harness.TOOL, "refresh", px, depot.location], capture_output=True, text=True)
            self.assertEqual(r.returncode, 1)
            self.assertIn("Bog2.DB row 1, field Beskrivelse", r.stderr)
            self.assertIn("the depot is unchanged", r.stderr)
            self.assertEqual(depot.value("SELECT count(*) FROM elev2"), 4)
            # Mended, the next refresh brings everything.
            paradox_tables.write(px, tables.values())
            refresh(px, depot)
            self.assertEqual(depot.value("SELECT count(*) FROM elev2"), 5)


if __name__ == "__main__":
    harness.main()
