#!/usr/bin/python3
"""A depot named by a PostgreSQL connection string, in web_muno.ini line 1 or in the alias's
WINMUNO_PATH, on the test run's cluster.

- A database the server does not have gives the clean error page, never the SQLite depot
  that may lie in the alias's folder, and neither the page, the program's standard error
  nor the log shows the connection string's password.
"""
import os
import tempfile
import unittest

import harness

SECRET = "hemmelig-7Q"


def locations(cluster, dbname):
    """The ways a school names its database: keyword pairs and a URI, each with a password."""
    sock = cluster["socket"]
    return [
        ("pairs", "host=%s port=%d dbname=%s user=postgres password=%s" % (sock, cluster["port"], dbname, SECRET)),
        ("uri", "postgresql://postgres:%s@/%s?host=%s&port=%d" % (SECRET, dbname, sock, cluster["port"])),
    ]


class LocationTest(unittest.TestCase):
    def test_missing_database_shows_no_password(self):
        cluster = harness.pg_cluster()
        self.assertEqual(harness.psql("select 1").strip(), "1")  # the server answers
        with tempfile.TemporaryDirectory() as tmp:
            # A working SQLite depot in the alias's folder: a PostgreSQL name must not fall back to it.
            depot = harness.Depot(tmp, "INSERT INTO bog2 (bognummer, titel) VALUES (7, 'Fysik B');")
            self.assertEqual(depot.run("/mobil", query="barcode=7").status, 200)
            open(os.path.join(depot.dir, "log_web.txt"), "w").close()
            for how, location in locations(cluster, "no_such_school"):
                for where in ("ini", "alias"):
                    with self.subTest(how=how, where=where):
                        if where == "ini":
                            depot.write_ini(location.encode() + b"&sig\r\n")
                            r = depot.run("/mobil", query="barcode=7")
                        else:
                            depot.write_ini(b"winmuno\r\n")
                            r = depot.run("/mobil", query="barcode=7", extra={"WINMUNO_PATH": location})
                        self.assertEqual(r.code, 0, r.err)
                        self.assertEqual(r.status, 500, r.out[:400])
                        self.assertIn(b"Internal Application Error", r.body)
                        self.assertNotIn(b"Fysik", r.body)
                        for text in (r.out, r.err.encode()):
                            self.assertNotIn(SECRET.encode(), text)
            with open(os.path.join(depot.dir, "log_web.txt"), "rb") as f:
                self.assertNotIn(SECRET.encode(), f.read())


if __name__ == "__main__":
    harness.main()
