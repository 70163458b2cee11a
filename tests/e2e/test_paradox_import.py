#!/usr/bin/python3
"""`webmuno import`: a depot made from a directory of Paradox tables written by the tests'
own writer. Every field type the desktop's tables use comes back in the depot's form
(Danish letters from code pages 865 and 1252, nulls and blank text, money, memos in
shared and single .MB blocks, a picture blob, an encrypted table, columns of the desktop's
own); a damaged or cut-off file stops the import and leaves no depot; a rerun gives the
same depot."""
import os
import sqlite3
import subprocess
import tempfile
import unittest

import harness
import paradox_tables
from paradox_tables import LONG_MEMO, PICTURE, SHORT_MEMO


def run_tool(*args):
    return subprocess.run([harness.TOOL] + list(args), capture_output=True, text=True, timeout=60)


def rows(db, sql):
    con = sqlite3.connect(db)
    try:
        return con.execute(sql).fetchall()
    finally:
        con.close()


def rows_in_order(con, table):
    """Every row of a table in the order it was written; a table without rowid in key order."""
    try:
        return con.execute('SELECT * FROM "%s" ORDER BY rowid' % table).fetchall()
    except sqlite3.OperationalError:
        return con.execute('SELECT * FROM "%s"' % table).fetchall()


def depot_dump(db):
    """Every row of every table, but the moments (the file times the bridge records and
    the time of the loans' last change) and the depot's own random secret."""
    con = sqlite3.connect(db)
    try:
        names = [r[0] for r in con.execute("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")]
        return {n: sorted(con.execute('SELECT * FROM "%s"' % n).fetchall(), key=repr) if n == "wm_paradox_base"
                else rows_in_order(con, n)
                for n in names if n not in ("wm_paradox_files", "wm_changes", "webnoegle")}
    finally:
        con.close()


# What the school's tables read back as: SQL over the depot, and its rows.
EXPECTED = [
    # Code page 865: Danish letters in values and in the field name "Postnr og by";
    # blank text and missing values are NULL.
    ("SELECT elevnr, fornavn, efternavn, kortnavn, klasse, adresse, \"postnr og by\", tid FROM elev2 ORDER BY elevnr",
     [(1001, "Søren", "Ærø", "SÆ", ",1a,", "Åvej 1", "5000 Odense C", "0"),
      (1002, "Åse", "Øster", "ÅØ", ",1a,", None, None, None),
      (1003, "Bo", None, None, ",2b,", None, None, None),
      (5001, "Anne", "Bøgh", None, ",Lærer,", None, None, None)]),
    # The encrypted table in code page 1252: money, logicals, short integers, a memo of
    # the desktop's own in a shared block and one in a block of its own.
    ("SELECT bognummer, titel, forfatter, forlag, antal, total, pris, ebog, svind, Beskrivelse FROM bog2 "
     "ORDER BY bognummer",
     [(7, "Dansk på én gang", "Åge Ørsted", "Gyldendal", 2, 30, 149.95, 0, 0, SHORT_MEMO),
      (8, "E-bogen", None, None, 0, 100, None, 1, None, None),
      (42, "Fysik B", "Niels Bohr", None, 1, 20, 249.5, 0, 1, LONG_MEMO)]),
    # Dates as ISO text, the reserved-copy date, negative integers, a null logical.
    ("SELECT elevnummer, bognummer, uddato, afleveres, fixpris, ebog, kvitlist, RFID FROM ud2 ORDER BY rowid",
     [(1001, 7, "2026-08-10", None, 150.0, 0, 0, "E004010012345678"),
      (1002, 7, "1990-01-01", None, None, None, -1, None),
      (1003, 42, "2026-08-11", "2026-12-20", 249.5, 0, 3, None)]),
    # "Lærer" in a field name of code page 1252.
    ("SELECT holdnr, bognummer, status, lærer, fag, uddato, hjemkaldt, hjemdato FROM hold2win ORDER BY rowid",
     [("1a", 7, None, "AB", "DA", "2026-08-10", 0, None), ("2b", 42, "AX", "CD", "FY", "2026-08-11", 0, None)]),
    # A timestamp; letters of code page 865 in a key.
    ("SELECT laerer, kode, cpr, seneste_aarsslut, navn FROM lptabel ORDER BY rowid",
     [("AB", "pwab", None, "2026-06-20 14:30:05", "Anne Bøgh"), ("CD", "pwcd", "0101701234", None, "Carl Dæhn"),
      ("LSØ", "lsø123", None, None, "Lise Søgård")]),
    ("SELECT resnr, laerer, holdnavn, bognummer, antal, udlever, kommentar, Dato FROM webbestil",
     [(1, "CD", "2b", 42, 1, 1, "Ring før levering – tak", "2026-08-12 09:15:00")]),
    ("SELECT laerer, hold, bognummer, elevnummer, Slutdato FROM webbestil_elev", [("CD", "EnkeltUd", 7, 1003, "20-12-2026")]),
    # The reservation's dates go into text columns, where the pages keep dd-mm-yyyy.
    ("SELECT resnr, bognummer, uddato, hjemdato, oprettet, antal, redigeret, titel FROM reservation ORDER BY resnr",
     [(1, 42, "01-09-2026", "02-09-2026", "2026-08-01", 2, None, "Fysik B"),
      (2, 7, None, None, "2026-08-02", 1, "SL", "Dansk på én gang")]),
    ("SELECT elevnr, Billede FROM billeder ORDER BY elevnr", [(1001, PICTURE), (1002, None)]),
    # Columns of the desktop's own keep their kind: a time, an autoincrement, bytes, a
    # formatted memo and a graphic.
    ("SELECT gruppe, navn, pris, Tidspunkt, Løbenr, Kode, Opskrift, Foto FROM varer",
     [("mad", "Rugbrød med æg", 18.5, "11:30:00", 1, b"\x01\x02\x03\x04", "Rugbrød, æg og karse",
       b"\xff\xd8small\xff\xd9")]),
    ("SELECT knapnavn, sti, aktiv FROM webknapper ORDER BY rowid",
     [("b.jpg", "bestilling", 1), ("r.jpg", "reserver", 1), ("h.jpg", "Hjemkaldelse", 1),
      ("s.jpg", "Sommerbestilling", 0)]),
    ("SELECT hjemkaldte, lectiokode, farve, Bestil, Hjemkald, websmtpuser FROM webparam",
     [(None, "skolekode", "E0E0E0", 1, 1, "DepotKode")]),
    ("SELECT LMS_sign FROM ftp", [("SKO",)]),
    ("SELECT hold, lærer, antal, kode, fag FROM holdfuld ORDER BY hold", [("1a", "AB", 2, "DA", "Dansk"),
                                                                      ("2b", "CD", 1, "FY", "Fysik")]),
    ("SELECT resnr, holdnavn, bognummer, fag, status, manko, forceres FROM holdmidl", [(1, "2a", 7, "Dansk", "OK", 0, None)]),
    ("SELECT holdnavn, lærer, antal, fag FROM holdfremtid", [("2a", "AB", 25, "Dansk")]),
    ("SELECT navn, forkortelse, ansvar FROM fag2 ORDER BY navn", [("Dansk", "DA", "AB"), ("Fysik", "FY", "CD")]),
    ("SELECT elevnr, hold, unr FROM elevhold ORDER BY elevnr", [(1001, "1a", 1), (1002, "1a", 2), (1003, "2b", 0)]),
    ("SELECT ean, isbn, bognummer FROM eannumre", [("9788700000001", "8700000001", 42)]),
    ("SELECT elevnr FROM blacklst", [(1003,)]),
    ("SELECT gruppe, sti, beskrivelse FROM kantinemenu", [(1, "mad", "Mad og drikke")]),
    ("SELECT count(*) FROM rave", [(0,)]),
]


class ImportTest(unittest.TestCase):
    def test_every_value_of_the_school_reads_back(self):
        with tempfile.TemporaryDirectory() as tmp:
            px, depot = os.path.join(tmp, "px"), os.path.join(tmp, "depot")
            paradox_tables.write(px, paradox_tables.school().values())
            r = run_tool("import", px, depot)
            self.assertEqual(r.returncode, 0, r.stderr)
            db = os.path.join(depot, "depot.sqlite")
            for sql, expected in EXPECTED:
                self.assertEqual(rows(db, sql), expected, sql)
            # The report: each table's rows, its file's code page, the encrypted one, the
            # desktop's own columns, and the table the directory lacks.
            report = r.stdout
            self.assertIn("elev2           elev2.DB, code page 865", report)
            self.assertRegex(report, r"bog2 +Bog2\.DB, code page 1252, encrypted +3 rows read, 3 written; "
                                     r"columns of its own kept: Beskrivelse")
            self.assertRegex(report, r"ud2 +Ud2\.DB, code page 1252 +3 rows read, 3 written\n")
            self.assertRegex(report, r"rave +no table in the directory: made empty")
            self.assertNotIn("school-system code", report)
            # The depot is the one `webmuno init` makes, with the school's tables in it.
            self.assertEqual(rows(db, "PRAGMA journal_mode"), [("wal",)])
            self.assertEqual(os.listdir(depot), ["depot.sqlite"])

    def test_a_rerun_gives_the_same_depot(self):
        with tempfile.TemporaryDirectory() as tmp:
            px = os.path.join(tmp, "px")
            paradox_tables.write(px, paradox_tables.school().values())
            first, second = os.path.join(tmp, "a"), os.path.join(tmp, "b")
            self.assertEqual(run_tool("import", px, first).returncode, 0)
            self.assertEqual(run_tool("import", px, second).returncode, 0)
            self.assertEqual(depot_dump(os.path.join(first, "depot.sqlite")),
                             depot_dump(os.path.join(second, "depot.sqlite")))
            # Over an existing depot only with --force, and then the same again.
            refused = run_tool("import", px, first)
            self.assertEqual(refused.returncode, 1)
            self.assertIn("exists already", refused.stderr)
            self.assertEqual(run_tool("import", px, first, "--force").returncode, 0)
            self.assertEqual(depot_dump(os.path.join(first, "depot.sqlite")),
                             depot_dump(os.path.join(second, "depot.sqlite")))

    def test_missing_codes_are_reported(self):
        tables = paradox_tables.school()
        tables["webparam.DB"].rows[0][1] = ""
        del tables["ftp.DB"]
        with tempfile.TemporaryDirectory() as tmp:
            px, depot = os.path.join(tmp, "px"), os.path.join(tmp, "depot")
            paradox_tables.write(px, tables.values())
            r = run_tool("import", px, depot)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertIn("no school-system code (webparam.lectiokode)", r.stdout)
            self.assertIn("no Ludus signature (ftp.LMS_sign)", r.stdout)
            self.assertRegex(r.stdout, r"ftp +no table in the directory: made empty")


def overwrite(offset, data):
    def damage(path):
        with open(path, "r+b") as f:
            f.seek(offset)
            f.write(data)
    return damage


def cut_to(size):
    def damage(path):
        os.truncate(path, size)
    return damage


class DamagedFilesTest(unittest.TestCase):
    # (what, file damaged, damage, words the message holds)
    CASES = [
        ("unknown file type", "Bog2.DB", overwrite(4, b"\x63"), "Bog2.DB: damaged header"),
        ("field sizes that do not fill the record", "elev2.DB", overwrite(0, b"\x07\x00"), "elev2.DB: damaged header"),
        ("a field of no known type", "Ud2.DB", overwrite(0x78, b"\x7f"), "Ud2.DB: damaged header"),
        ("an empty file", "fag2.DB", cut_to(0), "fag2.DB: damaged header"),
        ("data blocks cut off", "elev2.DB", cut_to(3000), "elev2.DB: truncated file"),
        ("a memo file cut off", "Bog2.MB", cut_to(4096), "Bog2.DB row 1, field Beskrivelse"),
        ("a picture's block cut off", "billeder.MB", cut_to(5000), "billeder.DB row 1, field Billede"),
        ("a missing memo file", "Bog2.MB", os.remove, "the memo file Bog2.MB is missing"),
    ]

    def test_each_damage_is_named_and_leaves_no_depot(self):
        with tempfile.TemporaryDirectory() as tmp:
            clean = os.path.join(tmp, "clean")
            paradox_tables.write(clean, paradox_tables.school().values())
            for what, name, damage, message in self.CASES:
                with self.subTest(what):
                    px, depot = os.path.join(tmp, "px"), os.path.join(tmp, "depot")
                    subprocess.run(["rm", "-rf", px, depot], check=True)
                    subprocess.run(["cp", "-r", clean, px], check=True)
                    damage(os.path.join(px, name))
                    r = run_tool("import", px, depot)
                    self.assertEqual(r.returncode, 1, r.stdout)
                    self.assertIn(message, r.stderr)
                    self.assertIn("no depot was made", r.stderr)
                    self.assertFalse(os.path.exists(depot), os.listdir(depot) if os.path.exists(depot) else "")

    def test_a_missing_directory_and_an_existing_depot_folder(self):
        with tempfile.TemporaryDirectory() as tmp:
            r = run_tool("import", os.path.join(tmp, "nowhere"), os.path.join(tmp, "depot"))
            self.assertEqual(r.returncode, 1)
            self.assertIn("nowhere is not a directory", r.stderr)
            self.assertFalse(os.path.exists(os.path.join(tmp, "depot")))
            # A failed import into a folder that was there keeps the folder and its files.
            px, depot = os.path.join(tmp, "px"), os.path.join(tmp, "depot")
            paradox_tables.write(px, paradox_tables.school().values())
            os.truncate(os.path.join(px, "elev2.DB"), 3000)
            os.makedirs(depot)
            open(os.path.join(depot, "log_web.txt"), "w").close()
            self.assertEqual(run_tool("import", px, depot).returncode, 1)
            self.assertEqual(os.listdir(depot), ["log_web.txt"])


if __name__ == "__main__":
    harness.main()
