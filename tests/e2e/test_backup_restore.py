#!/usr/bin/python3
"""`webmuno backup` while teachers keep ordering, and `webmuno restore`: the backup holds every
order committed before it started, each order whole (its web order row and its class loan
together), passes integrity_check, and once restored the pages answer on it. Restore checks
the file first and replaces a depot only when told, keeping the one it replaces."""
import glob
import os
import sqlite3
import subprocess
import tempfile
import threading
import unittest

import harness

BOOK = 510058  # "Litteraturens veje" of the demo school


def order(teacher, team):
    body = ("Laerer=%s&Hold=%s&masterpassword=&password=%s123&titel=Bognummer%%3D%d"
            "&valgt=%d+%%3A+%%28177%%2F40%%29+Litteraturens+veje&opret=Bestil+nu&Kommentar=backup"
            "&datobestil=&valgbestil=" % (teacher, team.replace(" ", "+"), teacher.lower(), BOOK, BOOK))
    return "/bestilling", body.encode("cp1252")


def tool(*args):
    return subprocess.run([harness.TOOL, *args], capture_output=True, text=True, timeout=300)


def orders_in(db):
    """The test's orders: (class, web order rows, class loan rows ordered on the web)."""
    con = sqlite3.connect(db)
    rows = con.execute(
        "SELECT w.holdnavn, (SELECT count(*) FROM webbestil x WHERE x.holdnavn = w.holdnavn AND x.bognummer = ?),"
        " (SELECT count(*) FROM hold2win h WHERE h.holdnr = w.holdnavn AND h.bognummer = ? AND h.status = 'BS')"
        " FROM webbestil w WHERE w.kommentar = 'backup'", (BOOK, BOOK)).fetchall()
    loans = con.execute("SELECT count(*) FROM hold2win WHERE bognummer = ? AND status = 'BS'", (BOOK,)).fetchone()[0]
    integrity = con.execute("PRAGMA integrity_check").fetchall()
    con.close()
    return {r[0]: r[1:] for r in rows}, loans, integrity


class DemoDepot(harness.Depot):
    """The demo school made by `webmuno demo`, with the site folder of harness.Depot."""

    def __init__(self, tmp):
        self.tmp, self.dir, self.site = tmp, os.path.join(tmp, "depot"), os.path.join(tmp, "site")
        self.db = os.path.join(self.dir, "depot.sqlite")
        os.makedirs(self.site)
        subprocess.run([harness.TOOL, "demo", self.dir], check=True, stdout=subprocess.DEVNULL)
        self.write_ini(self.dir.encode() + b"\r\n")


class BackupRestoreTest(unittest.TestCase):
    def setUp(self):
        self.tmp_holder = tempfile.TemporaryDirectory()
        self.tmp = self.tmp_holder.name
        self.depot = DemoDepot(self.tmp)
        # Classes of the demo school that have not ordered the book, one teacher each.
        self.pairs = self.depot.rows(
            "SELECT min(laerer), hold FROM holdlaer WHERE hold NOT IN (SELECT holdnr FROM hold2win "
            "WHERE bognummer = ?) GROUP BY hold ORDER BY hold", BOOK)
        self.assertGreaterEqual(len(self.pairs), 65)

    def tearDown(self):
        self.tmp_holder.cleanup()

    def test_backup_while_twenty_teachers_order_holds_every_earlier_order_and_restores(self):
        before = self.pairs[:5]
        for teacher, team in before:
            r = self.depot.run(*order(teacher, team))
            self.assertEqual(r.code, 0, r.err)
        rounds = [self.pairs[5 + 20 * i:25 + 20 * i] for i in range(3)]

        # Teachers keep ordering, twenty at a time, while the backup is taken.
        started, answers = threading.Event(), []

        def teachers():
            for batch in rounds:
                started.set()
                answers.extend(harness.post_all_at_once(self.depot, [order(t, c) for t, c in batch]))

        worker = threading.Thread(target=teachers)
        worker.start()
        started.wait()
        backup = os.path.join(self.tmp, "nightly", "depot-mon.sqlite")
        os.makedirs(os.path.dirname(backup))
        made = tool("backup", self.depot.dir, backup)
        worker.join()
        self.assertEqual(made.returncode, 0, made.stderr)
        self.assertIn("integrity_check ok", made.stdout)
        for r in answers:
            self.assertEqual(r.code, 0, r.err)
            self.assertNotIn(b"fejlede", r.body)
        self.assertEqual(oct(os.stat(backup).st_mode & 0o777), "0o600")
        self.assertEqual(glob.glob(backup + "*"), [backup])  # one file, no journal, no part left

        copied, loans, integrity = orders_in(backup)
        self.assertEqual(integrity, [("ok",)])
        for teacher, team in before:
            self.assertIn(team, copied)
        for team, counts in copied.items():
            self.assertEqual(counts, (1, 1), team + ": an order without its class loan, or twice")
        final, _, _ = orders_in(self.depot.db)
        self.assertEqual(len(final), 5 + 60)
        self.assertLessEqual(set(copied), set(final))

        # Put back into a new folder, the pages answer on it with the orders it holds.
        restored = os.path.join(self.tmp, "restored")
        put = tool("restore", backup, restored)
        self.assertEqual(put.returncode, 0, put.stderr)
        self.assertEqual(orders_in(os.path.join(restored, "depot.sqlite"))[:2], (copied, loans))
        teacher, team = before[0]
        body = ("Laerer=%s&password=%s123&Hold=%s" % (teacher, teacher.lower(), team)).encode("cp1252")
        page = harness.run_cgi(harness.cgi_env(restored, "/bestilling", body), self.depot.site, body)
        self.assertEqual(page.code, 0, page.err)
        self.assertTrue(page.out.startswith(b"Status: 200 OK"), page.out[:200])
        self.assertIn(b"Litteraturens veje", page.body)

    def test_restore_checks_the_file_and_replaces_a_depot_only_when_told(self):
        backup = os.path.join(self.tmp, "good.sqlite")
        self.assertEqual(tool("backup", self.depot.dir, backup).returncode, 0)
        con = sqlite3.connect(os.path.join(self.tmp, "other.sqlite"))
        con.execute("CREATE TABLE t (x)")
        con.close()
        newer = os.path.join(self.tmp, "newer.sqlite")
        self.assertEqual(tool("backup", self.depot.dir, newer).returncode, 0)
        con = sqlite3.connect(newer)
        con.execute("PRAGMA user_version = 999")
        con.close()
        broken = os.path.join(self.tmp, "broken.sqlite")
        with open(backup, "rb") as f:
            data = bytearray(f.read())
        data[len(data) // 2:len(data) // 2 + 8192] = b"\x07" * 8192
        with open(broken, "wb") as f:
            f.write(data)
        with open(os.path.join(self.tmp, "notes.txt"), "w") as f:
            f.write("not a depot\n")

        cases = [  # file, what the refusal says
            ("notes.txt", "is no SQLite depot"),
            ("other.sqlite", "holds no depot"),
            ("newer.sqlite", "schema version 999"),
            ("broken.sqlite", "integrity_check"),
            ("missing.sqlite", "is no file"),
        ]
        for name, says in cases:
            with self.subTest(name):
                target = os.path.join(self.tmp, "target-" + name)
                refused = tool("restore", os.path.join(self.tmp, name), target)
                self.assertEqual(refused.returncode, 1)
                self.assertIn(says, refused.stderr)
                self.assertFalse(os.path.exists(target))

        # The depot itself is no backup: neither command may write it over itself.
        live = os.path.join(self.depot.dir, "depot.sqlite")
        for args in (("backup", self.depot.dir, live), ("backup", self.depot.dir, live + "-wal"),
                     ("restore", live, self.depot.dir, "--force")):
            with self.subTest(args):
                refused = tool(*args)
                self.assertEqual(refused.returncode, 1)
                self.assertIn("is the depot itself", refused.stderr)
        self.assertEqual(glob.glob(os.path.join(self.depot.dir, "depot-before-restore-*")), [])

        # An existing depot stays without --force; with it, it is kept beside the restored one.
        self.depot.rows("INSERT INTO lptabel (laerer, kode) VALUES ('NY', 'efter')")
        refused = tool("restore", backup, self.depot.dir)
        self.assertEqual(refused.returncode, 1)
        self.assertIn("--force", refused.stderr)
        self.assertEqual(self.depot.value("SELECT count(*) FROM lptabel WHERE laerer = 'NY'"), 1)

        forced = tool("restore", backup, self.depot.dir, "--force")
        self.assertEqual(forced.returncode, 0, forced.stderr)
        self.assertEqual(self.depot.value("SELECT count(*) FROM lptabel WHERE laerer = 'NY'"), 0)
        kept = glob.glob(os.path.join(self.depot.dir, "depot-before-restore-*.sqlite"))
        self.assertEqual(len(kept), 1)
        con = sqlite3.connect(kept[0])
        self.assertEqual(con.execute("SELECT count(*) FROM lptabel WHERE laerer = 'NY'").fetchone()[0], 1)
        con.close()
        r = self.depot.run("/", None)
        self.assertTrue(r.out.startswith(b"Status: 200 OK"), r.out[:200])


if __name__ == "__main__":
    harness.main()
