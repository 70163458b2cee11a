#!/usr/bin/python3
"""`webmuno check` on a depot laid out for the web server's user www-data: a healthy depot
passes and is left as it was; a missing index, table or column, a depot of a newer program
and a depot the server cannot write each give a clear FAIL line and exit code 1."""
import hashlib
import os
import pwd
import sqlite3
import subprocess
import tempfile
import unittest

import harness


def tool(*args):
    return subprocess.run([harness.TOOL, *args], capture_output=True, text=True, timeout=120)


def sql(db, statement):
    con = sqlite3.connect(db)
    con.execute(statement)
    con.commit()
    con.close()


def give_to_www_data(path):
    www = pwd.getpwnam("www-data")
    for root, dirs, files in os.walk(path):
        for name in [root] + [os.path.join(root, f) for f in files]:
            os.chown(name, www.pw_uid, www.pw_gid)


class DepotCheckTest(unittest.TestCase):
    def depot(self, tmp):
        os.chmod(tmp, 0o755)
        folder = os.path.join(tmp, "depot")
        subprocess.run([harness.TOOL, "init", folder], check=True, stdout=subprocess.DEVNULL)
        open(os.path.join(folder, "log_web.txt"), "w").close()
        give_to_www_data(folder)
        return folder, os.path.join(folder, "depot.sqlite")

    def test_healthy_depot_passes_and_is_left_as_it_was(self):
        with tempfile.TemporaryDirectory() as tmp:
            folder, db = self.depot(tmp)
            with open(db, "rb") as f:
                before = hashlib.sha256(f.read()).hexdigest()
            r = tool("check", folder)
            self.assertEqual(r.returncode, 0, r.stdout)
            self.assertNotIn("FAIL", r.stdout)
            for line in ("ok    schema version", "ok    integrity_check: ok", "indexes the look-ups rely on",
                         "www-data can read and write depot.sqlite", "log_web.txt: the log is on",
                         "school code (webparam.lectiokode) is not set", "no web order is waiting",
                         "No problem a page would fail on"):
                self.assertIn(line, r.stdout)
            with open(db, "rb") as f:
                self.assertEqual(hashlib.sha256(f.read()).hexdigest(), before)
            self.assertEqual(sorted(os.listdir(folder)), ["depot.sqlite", "log_web.txt"])

    def test_each_fault_a_page_would_fail_on_gives_a_fail_line(self):
        cases = [  # what breaks the depot, the FAIL line it must give
            ("DROP INDEX webbestil_elev_key",
             "FAIL  unique index webbestil_elev_key on webbestil_elev (laerer, hold, bognummer, elevnummer) is missing"),
            ("DROP TABLE holdmidl", "FAIL  table holdmidl is missing"),
            ("ALTER TABLE bog2 DROP COLUMN plads", "FAIL  column bog2.plads is missing"),
            ("PRAGMA user_version = 999", "FAIL  schema version 999 is newer than this program's"),
            ("chown root depot.sqlite", "FAIL  www-data cannot write "),
            ("chown root folder", "FAIL  www-data cannot write the depot folder "),
        ]
        for breakage, line in cases:
            with self.subTest(breakage), tempfile.TemporaryDirectory() as tmp:
                folder, db = self.depot(tmp)
                if breakage == "chown root depot.sqlite":
                    os.chown(db, 0, 0)
                elif breakage == "chown root folder":
                    os.chown(folder, 0, 0)
                else:
                    sql(db, breakage)
                r = tool("check", folder, "--user", "www-data")
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertIn(line, r.stdout)
                self.assertEqual(r.stdout.count("FAIL"), 1, r.stdout)


if __name__ == "__main__":
    harness.main()
