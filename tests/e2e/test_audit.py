#!/usr/bin/python3
"""Who changed what, through the real web_muno.cgi and read back with `webmuno audit`:
every write kind leaves exactly one audit row naming the teacher whose credential it
carried, the address, the path and each row it changed; a refused attempt leaves a row
and writes nothing; a write that fails leaves no row; a page that writes nothing leaves
none; no code or password ever reaches the record; the tool's filters pick by day and
teacher."""
import os
import subprocess
import tempfile
import unittest
import urllib.parse

import harness
import test_teacher_rows as rows

ADDRESS = "127.0.0.7"
# Texts that must never be kept in the record: the teachers' codes, a new code, the
# depot's password and a wrong one.
SECRETS = ["pwab", "pwcd", "nyab99", "DepotKode", "GaetDepot", "hemmelig", "Kode2"]


class Depot(rows.Depot):
    def __init__(self, tmp, sql="", fixture=rows.FIXTURE):
        harness.Depot.__init__(self, tmp, fixture + sql)

    def post(self, path, fields, query=None):
        body = urllib.parse.urlencode(fields, encoding="cp1252").encode()
        r = self.run(path, body, query=query, extra={"REMOTE_ADDR": ADDRESS}, timeout=60)
        assert r.code == 0, r.err
        return r.status, r.text()

    def audit(self, *flags):
        """`webmuno audit` of this depot: (exit code, [(head fields, [change lines])], output)."""
        p = subprocess.run([harness.TOOL, "audit", self.dir, *flags], capture_output=True, text=True, timeout=60)
        entries = []
        for line in p.stdout.splitlines():
            if line.startswith("    "):
                entries[-1][1].append(line[4:])
            else:
                entries.append((line.split("  "), []))
        return p.returncode, entries, p.stdout + p.stderr


# Next year's orders under review (the summer pages' fixture), with the summer order page open.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "golden", "summer_review", "fixture.sql"),
          encoding="utf-8") as f:
    NEXT_YEAR = f.read() + "INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('s.jpg', 'sommerbestilling', 1);"
ONE_LOAN = "INSERT INTO hold2win (holdnr, bognummer, lærer, fag, status) VALUES ('2b', 13, 'AB', 'FY', '');"
AB_ORDER = rows.insert_orders((7, "AB", 1, None))


class WriteKindTest(unittest.TestCase):
    # (kind, extra SQL, path, query, fields, teacher on the row, the change lines in order)
    CASES = [
        ("order page", "", "/form_bestil", None, rows.order_page_fields(opret="Bestil nu"), "AB",
         [r"ny webbestil #1: resnr=1, laerer='AB', holdnavn='2b', bognummer=12, .*udlever=1",
          r"ny hold2win #1: holdnr='2b', bognummer=12, status='BS', lærer='AB'"]),
        ("order page, delete", AB_ORDER, "/form_bestil", None,
         rows.order_page_fields(resnr="7", Delete="Slet valgte post"), "AB",
         [r"slettet webbestil #1: resnr=7, laerer='AB', holdnavn='2b', bognummer=12, udlever=1$"]),
        ("older order form", "", "/bestil", None,
         [("Bognummer", "12"), ("Laerer", "pwab"), ("Hold", "2b"), ("kommentar", ""), ("udind", "ud")], "AB",
         [r"ny webbestil #1: laerer='AB'", r"ny hold2win #1: holdnr='2b'",
          r"rettet bog2 #1 \(bognummer=12, titel='Fysik C'\): antal 10 -> 13$"]),
        ("recall list", "", "/hjemkald", None, [("Password", "pwab"), ("Laerer", "AB"), ("2b&12", "on")], "AB",
         [r"ny webbestil #1: laerer='AB', holdnavn='2b', bognummer=12, titel='Fysik C', antal=3, udlever=0$"]),
        ("recall page", "INSERT INTO hold2win (holdnr, bognummer, fag) VALUES ('2b', 12, 'FY');", "/form_laerer_u",
         None, rows.RecallBesideOrderTest.RECALL_PAGE[1], "AB",
         [r"ny webbestil #1: laerer='AB', .*udlever=0",
          r"rettet hold2win #1 \(holdnr='2b', bognummer=12\): hjemkaldt NULL -> 1, hjemdato NULL -> '\d{4}-\d\d-\d\d'$"]),
        ("year-end codes", ONE_LOAN, "/aarsslutning", None,
         [("Laerer", "AB"), ("password", "pwab"), ("godkend", "x"), ("2b&13", "1")], "AB",
         [r"rettet hold2win #1 \(holdnr='2b', bognummer=13\): status '' -> 'AL', aendret NULL -> '[-\d]+'$",
          r"rettet lptabel #1 \(laerer='AB', kode=\*\*\*\): seneste_aarsslut NULL -> '[-\d]+ [:\d]+'$"]),
        ("year-end codes from the class list", ONE_LOAN, "/lav_hjemkald", None,
         [("Laerer", "AB"), ("password", "pwab"), ("2b&13", "1")], "AB",
         [r"rettet hold2win #1 \(holdnr='2b', bognummer=13\): status '' -> 'AL'"]),
        ("reservation", rows.RESERVATION % ("NULL", "NULL"), "/reserver", None,
         rows.reservation_fields(opret="Opret"), "AB",
         [r"ny reservation #2: resnr=2, bognummer=12, laerer='AB', hold='1a', .*antal=10"]),
        ("individual loan", "", "/Udenkelt", None, rows.LOAN_FIELDS, "AB",
         [r"ny ud2 #1: elevnummer=101, bognummer=12, registreret_af='AB'",
          r"ny webbestil_elev #1: laerer='AB', hold='EnkeltUd', bognummer=12, elevnummer=101"]),
        ("sub-group", AB_ORDER, "/Konfirmer_under", None,
         [("laerer", "AB"), ("hold", "2b"), ("bog", "12"), ("ho122b_1", "on"), ("ok", "OK"), ("laerer", "Slut"),
          ("password", "pwab")],
         "AB", [r"ny webbestil_elev #1: laerer='AB', hold='2b', bognummer=12, elevnummer=101$"]),
        # A comment with line breaks and a quote stays on its one line of the record.
        ("order comment", AB_ORDER, "/konfirmer", None,
         [("laerer", "AB"), ("hold", "2b"), ("bog", "12"), ("niv", "0"), ("kommentar", "l'AB\r\n01-01-2000\x1b"),
          ("password", "pwab")],
         "AB", [r"^rettet webbestil #1 \(resnr=7, laerer='AB'\): kommentar NULL -> 'l''AB\\r\\n01-01-2000\\x1B'$"]),
        ("order from the title list", "", "/lav_sommerbestil", "normalbestil",
         [("laerkode", "AB"), ("password", "pwab"), ("12", "2b")], "AB", [r"ny webbestil #1: laerer='AB', holdnavn='2b', bognummer=12, .*udlever=1$"]),
        ("password change", "", "/telefon", None,
         [("Bognummer", "x"), ("Laerer", "pwab"), ("nytpass", "nyab99"), ("gentag", "nyab99"),
          ("Skiftpass", "Skift kode")], "AB",
         [r"^rettet lptabel #1 \(laerer='AB', kode=\*\*\*\): kode ændret$"]),
        ("depot fetch", AB_ORDER, "/laesbestil", None, [("password", "DepotKode")], "depot",
         [r"^ny webbestil_hentet #1: post='\"resnr=7\"<BR>\"laerer=AB\"<BR>"]),
        ("depot removal", AB_ORDER + "INSERT INTO webbestil_hentet (post) VALUES "
         "('\"resnr=7\"<BR>\"laerer=AB\"<BR>\"holdnavn=2b\"<BR>\"bognummer=12\"<BR>\"udlever=True\"<BR>"
         "\"kommentar=\"<BR>\"Dato=\"<BR>\"Slutpost=nu\"<BR>');", "/sletbestil", None,
         [("password", "DepotKode"), ("bognr", "12"), ("hold", "2b")], "depot",
         [r"^slettet webbestil_hentet #1: ", r"^slettet webbestil #1: resnr=7, laerer='AB'"]),
        ("depot removal of a loan", "INSERT INTO webbestil_elev (laerer, hold, bognummer, elevnummer) "
         "VALUES ('AB', 'EnkeltUd', 12, 101);", "/sletenkelt", None,
         [("password", "DepotKode"), ("elevnr", "101"), ("bognr", "12")], "depot",
         [r"^slettet webbestil_elev #1: laerer='AB', hold='EnkeltUd', bognummer=12, elevnummer=101$"]),
    ]

    # The same, on next year's orders: (kind, path, fields, teacher, the change lines).
    NEXT_YEAR_CASES = [
        ("next-year order", "/sommerbestilling",
         [("Laerer", "AB"), ("masterpassword", ""), ("password", "hemmelig"), ("Hold", "3a"),
          ("titel", "Bognummer=520852"), ("valgt", "520852 : Matematik 1"), ("opret", "Opret ny bestilling")], "AB",
         [r"^ny holdmidl #6: resnr=6, holdnavn='3a', bognummer=520852, fag='DA', forceres='\*'$"]),
        ("next-year order stopped", "/stop_bestil", [("Laerer", "CD"), ("password", "Kode2"), ("520852,3b", "on")],
         "CD",
         [r"^rettet holdmidl #2 \(resnr=2, holdnavn='3b'\): status 'SF' -> NULL$",
          r"^rettet holdmidl #2 \(resnr=2, holdnavn='3b'\): manko 5 -> 25$",
          r"^rettet holdmidl #5 \(resnr=5, holdnavn='3c'\): manko 5 -> 25$"]),
        ("next-year order cancelled", "/fortryd_bestil",
         [("laerer", "AB"), ("password", "hemmelig"), ("520850,3a", "on")], "AB",
         [r"^slettet holdmidl #1: resnr=1, holdnavn='3a', bognummer=520850, fag='DA', manko=0$"]),
    ]

    def test_each_write_leaves_one_row_with_its_teacher_and_changes(self):
        cases = [(kind, rows.FIXTURE + sql, path, query, fields, teacher, changes)
                 for kind, sql, path, query, fields, teacher, changes in self.CASES]
        cases += [(kind, NEXT_YEAR, path, None, fields, teacher, changes)
                  for kind, path, fields, teacher, changes in self.NEXT_YEAR_CASES]
        for kind, sql, path, query, fields, teacher, changes in cases:
            with self.subTest(kind), tempfile.TemporaryDirectory() as tmp:
                depot = Depot(tmp, sql, fixture="")
                status, page = depot.post(path, fields, query=query)
                self.assertEqual(status, 200, page[:300])
                code, entries, out = depot.audit()
                self.assertEqual(code, 0, out)
                self.assertEqual(len(entries), 1, out)
                (when, who, address, where, what), lines = entries[0]
                self.assertRegex(when, r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d$")
                if teacher is not None:
                    self.assertEqual(who, teacher, out)
                self.assertEqual((address, where, what), (ADDRESS, path, "skrevet"), out)
                self.assertEqual(len(lines), len(changes), out)
                for line, pattern in zip(lines, changes):
                    self.assertRegex(line, pattern)
                for secret in SECRETS:
                    self.assertNotIn(secret, out)

    def test_a_write_that_fails_leaves_no_row_and_a_page_that_only_reads_none(self):
        cases = [
            ("failed order", rows.failing("hold2win"), "/form_bestil", rows.order_page_fields(opret="Bestil nu"), 500),
            ("order form shown", "", "/form_bestil", rows.order_page_fields(), 200),
            ("recall page shown", "", "/form_laerer_u", [("Laerer", "AB"), ("password", "pwab"), ("Hold", "2b")], 200),
            ("barcode look-up", "", "/mobil", [("barcode", "1")], 200),
        ]
        for name, sql, path, fields, status in cases:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                depot = Depot(tmp, sql)
                self.assertEqual(depot.post(path, fields)[0], status)
                self.assertEqual(depot.rows("SELECT * FROM webaudit"), [])


class RefusalTest(unittest.TestCase):
    # (name, extra SQL, path, fields, initials on the row, the reason, tables that stay as they were)
    CASES = [
        ("depot fetch, wrong password", AB_ORDER, "/laesbestil", [("password", "GaetDepot")], "depot",
         "Ikke korrekt password", ["webbestil_hentet"]),
        ("depot removal, wrong password", AB_ORDER, "/sletbestil",
         [("password", "GaetDepot"), ("bognr", "12"), ("hold", "2b")], "depot", "Ikke korrekt password!",
         ["webbestil"]),
        ("recall list, wrong code", "", "/hjemkald", [("Password", "pwcd"), ("Laerer", "AB"), ("2b&12", "on")], "AB",
         "ingen gyldig kode for læreren", ["webbestil"]),
        ("password change, unknown code", "", "/telefon",
         [("Bognummer", "x"), ("Laerer", "GaetDepot"), ("nytpass", "nyab99"), ("gentag", "nyab99"),
          ("Skiftpass", "Skift kode")], "-", "skift af password: koden er ikke gyldig", ["lptabel"]),
    ]

    def test_a_refused_attempt_leaves_its_row_and_nothing_else(self):
        for name, sql, path, fields, who, reason, tables in self.CASES:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                depot = Depot(tmp, sql)
                before = [depot.rows("SELECT * FROM %s ORDER BY rowid" % t) for t in tables]
                depot.post(path, fields)
                self.assertEqual([depot.rows("SELECT * FROM %s ORDER BY rowid" % t) for t in tables], before)
                code, entries, out = depot.audit()
                self.assertEqual(code, 0, out)
                self.assertEqual([(e[0][1:], e[1]) for e in entries], [([who, ADDRESS, path, "afvist"], [reason])])
                for secret in SECRETS:
                    self.assertNotIn(secret, out)


class AuditCommandTest(unittest.TestCase):
    ROWS = """
INSERT INTO webaudit (tid, laerer, adresse, sti, handling, aendringer) VALUES
  ('2026-08-01 08:00:00', 'AB', '127.0.0.1', '/bestil', 'skrevet', 'ny webbestil #1: laerer=''AB'''),
  ('2026-08-02 09:00:00', 'LSØ', '127.0.0.2', '/reserver', 'skrevet', 'ny reservation #1'),
  ('2026-08-02 23:59:59', 'depot', '127.0.0.3', '/laesbestil', 'afvist', 'Ikke korrekt password'),
  ('2026-08-03 00:00:00', 'ab', '127.0.0.4', '/sms', 'sendt', 'SMS fra AB til numrene'),
  ('2026-08-04 10:00:00', NULL, NULL, '/konfirmer', 'skrevet', 'rettet webbestil #1'||char(10)||'slettet webbestil_elev #2');
"""

    def test_filters_by_day_and_teacher(self):
        # (flags, the addresses of the rows printed)
        cases = [
            ([], ["127.0.0.1", "127.0.0.2", "127.0.0.3", "127.0.0.4", "-"]),
            (["--since", "2026-08-02"], ["127.0.0.2", "127.0.0.3", "127.0.0.4", "-"]),
            (["--since", "03-08-2026"], ["127.0.0.4", "-"]),
            (["--since=2026-08-05"], []),
            (["--teacher", "ab"], ["127.0.0.1", "127.0.0.4"]),
            (["--teacher", "lsø"], ["127.0.0.2"]),
            (["--teacher", "DEPOT"], ["127.0.0.3"]),
            (["--teacher", "A"], []),
            (["--teacher", "AB", "--since", "2026-08-02"], ["127.0.0.4"]),
        ]
        with tempfile.TemporaryDirectory() as tmp:
            depot = Depot(tmp, self.ROWS)
            for flags, addresses in cases:
                with self.subTest(flags=flags):
                    code, entries, out = depot.audit(*flags)
                    self.assertEqual(code, 0, out)
                    self.assertEqual([e[0][2] for e in entries], addresses)
            _, entries, _ = depot.audit("--since", "2026-08-04")
            self.assertEqual(entries, [(["2026-08-04 10:00:00", "-", "-", "/konfirmer", "skrevet"],
                                        ["rettet webbestil #1", "slettet webbestil_elev #2"])])

    def test_wrong_use_and_a_missing_depot_are_told(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot = Depot(tmp)
            cases = [
                (["audit", depot.dir, "--since", "1.8.26"], 1, "is no date"),
                (["audit", depot.dir, "--since", "igår"], 1, "is no date"),
                (["audit", depot.dir, "--teacher"], 2, "usage: webmuno audit"),
                (["audit", depot.dir, "--user", "x"], 2, "usage: webmuno audit"),
                (["audit", tmp + "/nowhere"], 1, "webmuno audit:"),
            ]
            for args, code, message in cases:
                with self.subTest(args=args):
                    p = subprocess.run([harness.TOOL, *args], capture_output=True, text=True, timeout=60)
                    self.assertEqual(p.returncode, code, p.stderr)
                    self.assertIn(message, p.stderr)
                    self.assertEqual(p.stdout, "")


if __name__ == "__main__":
    harness.main()
