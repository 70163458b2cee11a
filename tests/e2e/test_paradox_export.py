#!/usr/bin/python3
"""`webmuno export-paradox`: the tables the web writes go to the desktop system as Paradox
tables in a folder of their own. Imported again, the folder gives back the web's rows
value for value (Danish letters, dates, date-times, logicals, a text too long for an alpha
field); the desktop's own folder is refused; what the desktop fetches through /laesbestil
is not exported."""
import os
import sqlite3
import subprocess
import tempfile
import unittest

import harness
import paradox_tables

EXPORTED = ["reservation", "holdmidl", "hold2win", "lptabel"]


def run_tool(*args):
    return subprocess.run([harness.TOOL] + list(args), capture_output=True, text=True, timeout=60)


def table_rows(db, table):
    con = sqlite3.connect(db)
    try:
        cur = con.execute('SELECT * FROM "%s" ORDER BY rowid' % table)
        return [d[0] for d in cur.description], cur.fetchall()
    finally:
        con.close()


class ExportTest(unittest.TestCase):
    def test_round_trip_gives_back_the_web_rows(self):
        with tempfile.TemporaryDirectory() as tmp:
            px, out = os.path.join(tmp, "px"), os.path.join(tmp, "til_desktop")
            paradox_tables.write(px, paradox_tables.school().values())
            depot = harness.Depot(tmp, paradox=px)
            paradox_tables.web_writes(depot)
            depot.rows("INSERT INTO reservation (resnr, bognummer, laerer, hold, antal, titel) "
                       "VALUES (9, 7, 'LSØ', '1a', 2, ?)", "Læsebog " * 40)
            depot.rows("INSERT INTO holdmidl (resnr, holdnavn, bognummer, fag, status, manko, forceres) "
                       "VALUES (2, '2a', 42, 'Fysik', 'SF', 3, '*')")
            depot.rows("UPDATE lptabel SET seneste_aarsslut = '2026-06-21 08:00:00' WHERE laerer = 'CD'")

            r = run_tool("export-paradox", depot.location, out)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertEqual(sorted(f for f in os.listdir(out) if f.upper().endswith(".DB")),
                             ["Hold2win.DB", "holdmidl.DB", "lptabel.DB", "reservation.DB"])
            self.assertRegex(r.stdout, r"reservation +reservation\.DB +4 rows")

            again = os.path.join(tmp, "again")
            r = run_tool("import", out, again)
            self.assertEqual(r.returncode, 0, r.stderr)
            for table in EXPORTED:
                with self.subTest(table):
                    self.assertEqual(table_rows(os.path.join(again, "depot.sqlite"), table),
                                     table_rows(depot.db, table))

            # A second export replaces the first, whole.
            r = run_tool("export-paradox", depot.location, out)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertFalse([f for f in os.listdir(out) if f.startswith(".")])

    def test_the_desktop_folder_is_refused(self):
        with tempfile.TemporaryDirectory() as tmp:
            px = os.path.join(tmp, "px")
            paradox_tables.write(px, paradox_tables.school().values())
            depot = harness.Depot(tmp, paradox=px)
            before = {f: os.path.getmtime(os.path.join(px, f)) for f in os.listdir(px)}
            r = run_tool("export-paradox", depot.location, px)
            self.assertEqual(r.returncode, 1)
            self.assertIn("holds the desktop system's own tables", r.stderr)
            self.assertEqual(before, {f: os.path.getmtime(os.path.join(px, f)) for f in os.listdir(px)})


if __name__ == "__main__":
    harness.main()
