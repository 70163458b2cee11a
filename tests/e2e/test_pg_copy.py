#!/usr/bin/python3
"""Depots on PostgreSQL made and moved by the admin tool, on the test run's cluster.

- `webmuno copy` from a folder to a database and back gives every table with the same
  columns and rows, the schema version, indexes and triggers; the report names each
  table's rows; the depot's secret comes along, so a hand-over credential stays valid.
- Whole or nothing: a target that holds a depot is refused without --force and left as
  it was; a source row the target cannot take stops the copy and leaves the target empty.
- `webmuno init|demo|import URL` make depots the pages serve; a second init is refused.
- `webmuno upgrade|check|audit URL` work on the database; a database with no depot fails.
- `webmuno refresh|export-paradox URL` give the same depot, report and Paradox files as
  on a folder with the same history; backup, restore and serve, which work on a folder,
  refuse a database and name what to use instead.
- No output of the tool shows the password of the connection string.
"""
import os
import sqlite3
import subprocess
import tempfile
import unittest

import harness
import paradox_tables

SECRET = "hemmelig-9Z"


def tool(*args):
    return subprocess.run([harness.TOOL] + list(args), capture_output=True, text=True, timeout=300)


def with_password(location):
    """The connection string with a password (the cluster trusts the socket and ignores it)."""
    return location + " password=" + SECRET


def dump(db, skip=()):
    """Tables (columns and declared types, rows in order of their values), indexes,
    triggers and the schema version of a SQLite depot."""
    con = sqlite3.connect(db)
    try:
        out = {"version": con.execute("PRAGMA user_version").fetchone()[0],
               "objects": sorted(con.execute("SELECT type, name, tbl_name FROM sqlite_master "
                                             "WHERE type IN ('index', 'trigger')").fetchall())}
        for (t,) in con.execute("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"):
            if t in skip:
                continue
            columns = [(r[1], r[2]) for r in con.execute('PRAGMA table_info("%s")' % t)]
            out[t] = (columns, sorted(con.execute('SELECT * FROM "%s"' % t).fetchall(), key=repr))
        return out
    finally:
        con.close()


def count_rows(db):
    con = sqlite3.connect(db)
    try:
        return {t: con.execute('SELECT count(*) FROM "%s"' % t).fetchone()[0]
                for (t,) in con.execute("SELECT name FROM sqlite_master WHERE type = 'table' "
                                        "AND name NOT LIKE 'sqlite_%'")}
    finally:
        con.close()


class CopyTest(unittest.TestCase):
    def setUp(self):
        self.tmp_dir = tempfile.TemporaryDirectory()
        self.tmp = self.tmp_dir.name

    def tearDown(self):
        self.tmp_dir.cleanup()

    def folder(self, name):
        return os.path.join(self.tmp, name)

    def assertNoSecret(self, r):
        self.assertNotIn(SECRET, r.stdout + r.stderr)

    def test_there_and_back_keeps_every_table_row_and_credential(self):
        demo = self.folder("demo")
        self.assertEqual(tool("demo", demo).returncode, 0)
        # A table in an older shape the pages still read, and a school's own column.
        con = sqlite3.connect(os.path.join(demo, "depot.sqlite"))
        con.executescript("ALTER TABLE webbestil_elev DROP COLUMN Slutdato; INSERT INTO webbestil_elev VALUES "
                          "('KHJ', '1a', 7, 1001); ALTER TABLE bog2 ADD COLUMN skolens_note TEXT; "
                          "UPDATE bog2 SET skolens_note = 'æøå ÆØÅ' WHERE rowid = 1;")
        con.commit()
        con.close()
        database = harness.pg_database("copy")
        r = tool("copy", demo, with_password(database))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNoSecret(r)
        counts = count_rows(os.path.join(demo, "depot.sqlite"))
        for table, n in counts.items():
            self.assertIn("  %s: %d row" % (table, n), r.stdout)
        self.assertIn("%d tables, %d rows" % (len(counts), sum(counts.values())), r.stdout)

        back = self.folder("back")
        r = tool("copy", with_password(database), back)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNoSecret(r)
        self.assertEqual(dump(os.path.join(back, "depot.sqlite")), dump(os.path.join(demo, "depot.sqlite")))

        # The pages on the database: the school code's hand-over credential, minted there,
        # opens the order page; the same request on the folder gives the same bytes.
        for location in (demo, database):
            site = self.folder("site-" + ("pg" if location == database else "sqlite"))
            os.makedirs(site)
            with open(os.path.join(site, "web_muno.ini"), "wb") as f:
                f.write(location.encode() + b"\r\n")
        answers = []
        for name in ("site-sqlite", "site-pg"):
            env = harness.cgi_env(demo, "/bestilling", body=b"Laerer=KHJ&password=khj123&masterpassword=",
                                  faketime="2026-05-01 10:00:00")
            answers.append(harness.run_cgi(env, self.folder(name), b"Laerer=KHJ&password=khj123&masterpassword=",
                                           faketime="2026-05-01 10:00:00", freeze=True))
        self.assertEqual(answers[0].status, 200, answers[0].out[:300])
        self.assertEqual(answers[1].out, answers[0].out)

    def test_whole_or_nothing(self):
        depot = self.folder("depot")
        self.assertEqual(tool("init", depot).returncode, 0)
        con = sqlite3.connect(os.path.join(depot, "depot.sqlite"))
        con.execute("INSERT INTO bog2 (bognummer, titel) VALUES (1, 'Første')")
        con.commit()
        database = harness.pg_database("whole")
        self.assertEqual(tool("copy", depot, database).returncode, 0)

        # A target that holds a depot: refused, unchanged; --force replaces it.
        con.execute("INSERT INTO bog2 (bognummer, titel) VALUES (2, 'Anden')")
        con.commit()
        r = tool("copy", depot, with_password(database))
        self.assertEqual(r.returncode, 1)
        self.assertIn("--force", r.stderr)
        self.assertNoSecret(r)
        self.assertEqual(harness.psql("SELECT count(*) FROM bog2", dbname=database.split("dbname=")[1].split()[0]),
                         "1\n")
        self.assertEqual(tool("copy", depot, database, "--force").returncode, 0)
        self.assertEqual(harness.psql("SELECT titel FROM bog2 ORDER BY bognummer",
                                      dbname=database.split("dbname=")[1].split()[0]), "Første\nAnden\n")
        # A folder that holds a depot: the same.
        other = self.folder("other")
        self.assertEqual(tool("init", other).returncode, 0)
        before = dump(os.path.join(other, "depot.sqlite"))
        self.assertEqual(tool("copy", database, other).returncode, 1)
        self.assertEqual(dump(os.path.join(other, "depot.sqlite")), before)
        self.assertEqual(tool("copy", database, other, "--force").returncode, 0)
        self.assertEqual(sorted(os.listdir(other)), ["depot.sqlite"])

        # SQLite keeps a number column's text as it is; PostgreSQL cannot take it: the copy
        # stops, names the table, and the new database is left without a table.
        con.execute("INSERT INTO bog2 (bognummer, titel, antal) VALUES (3, 'Tredje', 'mange')")
        con.commit()
        con.close()
        empty = harness.pg_database("whole")
        r = tool("copy", depot, empty)
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn("bog2", r.stderr)
        self.assertEqual(harness.psql("SELECT count(*) FROM pg_tables WHERE schemaname = 'public'",
                                      dbname=empty.split("dbname=")[1].split()[0]), "0\n")

    def test_tool_commands_on_a_database(self):
        database = harness.pg_database("tool")
        dbname = database.split("dbname=")[1].split()[0]
        # A database without a depot: upgrade, check and audit fail.
        for command in (["upgrade", with_password(database)], ["check", with_password(database)],
                        ["audit", with_password(database)]):
            r = tool(*command)
            self.assertEqual(r.returncode, 1, (command, r.stdout))
            self.assertNoSecret(r)
        r = tool("init", with_password(database))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNoSecret(r)
        r = tool("init", database)
        self.assertEqual(r.returncode, 1)
        self.assertIn("--force", r.stderr)
        r = tool("upgrade", with_password(database))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("the newest; nothing to do", r.stdout)
        self.assertNoSecret(r)
        r = tool("check", with_password(database))
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertNoSecret(r)

        # An order on the database is in its audit record.
        harness.psql("INSERT INTO webparam (lectiokode, farve, startfarve) VALUES ('kode', 'E0E0E0', 'C0FFFF'); "
                     "INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('b.jpg', 'bestilling', 1); "
                     "INSERT INTO lptabel (laerer, kode) VALUES ('KHJ', 'pw'); "
                     "INSERT INTO holdlaer (laerer, hold) VALUES ('KHJ', '1x'); "
                     "INSERT INTO holdfuld (hold, lærer, antal) VALUES ('1x', 'KHJ', 20); "
                     "INSERT INTO bog2 (bognummer, titel, fag, antal, total) VALUES (42, 'Fysik B', 'Fysik', 0, 9)",
                     dbname=dbname)
        site = self.folder("site")
        os.makedirs(site)
        with open(os.path.join(site, "web_muno.ini"), "wb") as f:
            f.write(database.encode() + b"\r\n")
        body = (b"Laerer=KHJ&Hold=1x&masterpassword=&password=pw&titel=Bognummer%3D42&valgt=42+%3A+x"
                b"&opret=Bestil+nu&Kommentar=revision&datobestil=&valgbestil=")
        r = harness.run_cgi(harness.cgi_env(self.folder("files"), "/bestilling", body=body), site, body)
        self.assertIn(b"Oversigt over de bestillinger", r.out)
        r = tool("audit", with_password(database), "--teacher", "KHJ")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("/bestilling", r.stdout)
        self.assertIn("revision", r.stdout)

        # demo and import on a database serve the same pages as on a folder.
        demo_db = harness.pg_database("tool")
        r = tool("demo", with_password(demo_db))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNoSecret(r)
        self.assertIn("elev2:", r.stdout)
        paradox = self.folder("paradox")
        paradox_tables.write(paradox, paradox_tables.school().values())
        imported = self.folder("imported")
        self.assertEqual(tool("import", paradox, imported).returncode, 0)
        import_db = harness.pg_database("tool")
        r = tool("import", paradox, import_db)
        self.assertEqual(r.returncode, 0, r.stderr)
        back = self.folder("imported-back")
        self.assertEqual(tool("copy", import_db, back).returncode, 0)
        skip = ("webnoegle", "wm_changes", "wm_paradox_files")
        self.assertEqual(dump(os.path.join(back, "depot.sqlite"), skip),
                         dump(os.path.join(imported, "depot.sqlite"), skip))

    def test_the_bridge_gives_the_same_on_both_engines(self):
        tables = paradox_tables.school()
        paradox = self.folder("paradox")
        paradox_tables.write(paradox, tables.values())
        folder, database = self.folder("depot"), harness.pg_database("bridge")
        for depot in (folder, with_password(database)):
            self.assertEqual(tool("import", paradox, depot).returncode, 0)
        # The same writes on the web on both: a password, a recall mark, an order's class
        # loan and an individual loan.
        web = ("UPDATE lptabel SET kode = 'ny1' WHERE laerer = 'CD'; "
               "UPDATE hold2win SET hjemkaldt = 1, hjemdato = '2026-08-20' WHERE holdnr = '1a'; "
               "INSERT INTO hold2win (holdnr, bognummer, status, lærer) VALUES ('1a', 42, 'BS', 'AB'); "
               "INSERT INTO ud2 (elevnummer, bognummer, registreret_af, uddato) VALUES (1002, 42, 'AB', '2026-08-20')")
        con = sqlite3.connect(os.path.join(folder, "depot.sqlite"))
        con.executescript(web)
        con.close()
        harness.psql(web, dbname=database.split("dbname=")[1].split()[0])
        # The desktop's changes: a new student, a returned loan, a renamed title, a password.
        tables["elev2.DB"].rows.append([1004, "Ida", "Kjær", None, ",2b,", "2b", "ida", None, None, None, None])
        tables["Ud2.DB"].rows = [r for r in tables["Ud2.DB"].rows if (r[0], r[1]) != (1001, 7)]
        tables["Bog2.DB"].rows[1][1] = "Fysik B, 2. udgave"
        tables["lptabel.DB"].rows[0][1] = "desk"
        paradox_tables.write(paradox, tables.values())

        reports = {}
        for name, depot in (("folder", folder), ("database", with_password(database))):
            r = tool("refresh", paradox, depot)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertNoSecret(r)
            head, _, rest = r.stdout.partition("\n")
            self.assertIn(" from " + paradox, head)
            reports[name] = rest
            self.assertTrue(tool("refresh", paradox, depot).stdout.startswith("Nothing changed in "))
        self.assertIn("kept from the web", reports["folder"])
        self.assertEqual(reports["database"], reports["folder"])
        back = self.folder("back")
        self.assertEqual(tool("copy", database, back).returncode, 0)
        skip = ("webnoegle", "wm_changes")
        self.assertEqual(dump(os.path.join(back, "depot.sqlite"), skip),
                         dump(os.path.join(folder, "depot.sqlite"), skip))

        # The export: the same tables, read back by an import (a Paradox file's header
        # holds bytes of the writing process of its own).
        exported = {}
        for name, depot in (("folder", folder), ("database", with_password(database))):
            out, again = self.folder("export-" + name), self.folder("again-" + name)
            r = tool("export-paradox", depot, out)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertNoSecret(r)
            self.assertEqual(tool("import", out, again).returncode, 0)
            exported[name] = (sorted(os.listdir(out)), r.stdout.partition("\n")[2],
                              dump(os.path.join(again, "depot.sqlite"), ("webnoegle", "wm_paradox_files")))
        self.assertIn("Hold2win.DB", exported["folder"][0])
        self.assertEqual(exported["database"], exported["folder"])

    def test_tools_for_a_folder_refuse_a_database_and_say_what_instead(self):
        database = harness.pg_database("tool")
        self.assertEqual(tool("init", database).returncode, 0)
        backup = self.folder("backup.sqlite")
        for command, instead in ((["backup", with_password(database), backup], "pg_dump"),
                                 (["restore", backup, with_password(database), "--force"], "pg_restore"),
                                 (["serve", "--config-only", with_password(database)], "webmuno site")):
            with self.subTest(command[0]):
                r = subprocess.run([harness.TOOL] + command, capture_output=True, text=True, timeout=60,
                                   cwd=self.tmp)
                self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
                self.assertIn("is a depot in PostgreSQL", r.stderr)
                self.assertIn(instead, r.stderr)
                self.assertNoSecret(r)
                self.assertEqual(os.listdir(self.tmp), [])  # no file, no folder named after the database
        self.assertEqual(harness.psql("SELECT count(*) FROM lptabel", dbname=database.split("dbname=")[1].split()[0]),
                         "0\n")


if __name__ == "__main__":
    harness.main()
