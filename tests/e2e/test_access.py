#!/usr/bin/python3
"""Who may change the depot, through the real web_muno.cgi.

- Every write path, through the form it is posted by, with each kind of credential: none,
  a wrong code, an empty code, another teacher's code, the teacher's own code, and the
  hand-over credential Ludus and Lectio give. The first four change nothing (the rows read
  back are as before); the last two write.
- A fresh depot (no Ludus signature, no school code) opens nothing through /ludus, /lectio
  or a master code.
- No page answers with a stored code, the school code, the Ludus signature or the depot's
  secret when it was not sent that code in the same request: a sweep over every path of
  the action table, posted with hand-over fields."""
import re
import tempfile
import unittest
import urllib.parse

import harness
import test_teacher_rows as rows

SIGN = "LudusSignatur42"
SCHOOL_CODE = "skolekode"
MORE = f"""
UPDATE webparam SET Bestil = 1, Hjemkald = 1;
INSERT INTO ftp (LMS_sign) VALUES ('{SIGN}');
INSERT INTO lptabel (laerer, kode, cpr) VALUES ('EF', '', '');
INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('b.jpg', 'bestilling', 1);
INSERT INTO holdfremtid (holdnavn, lærer, antal, fag) VALUES ('3a', 'AB', 20, 'FY'), ('3c', 'CD', 18, 'FY');
INSERT INTO holdmidl (resnr, holdnavn, bognummer, fag, status, manko) VALUES (1, '3a', 13, 'FY', NULL, 0);
INSERT INTO hold2win (holdnr, bognummer, lærer, fag, status) VALUES ('2b', 12, 'AB', 'FY', '');
""" + rows.insert_orders((7, "AB", 1, None))

# Each write: (name, path, query, form fields given the teacher field's credential pairs,
# SQL whose rows the write changes). CRED stands where the credential goes.
CRED = object()
WRITES = [
    ("order page", "/bestilling", None,
     [("Laerer", "AB"), CRED, ("Hold", "2b"), ("titel", "Bognummer=13"),
      ("valgt", "13 : (Rest/Total) Fysik B"), ("opret", "Bestil nu")],
     "SELECT laerer, holdnavn, bognummer FROM webbestil ORDER BY rowid"),
    ("reservation", "/reserver", None,
     [("Laerer", "AB"), CRED, ("Hold", "2b"), ("titel", "Bognummer=12"), ("valgt", "12 : Fysik C"),
      ("opret", "Opret")],
     "SELECT laerer, hold FROM reservation"),
    ("recall list", "/hjemkald", None, [CRED, ("Laerer", "AB"), ("2b&12", "on")],
     "SELECT laerer, udlever FROM webbestil ORDER BY rowid"),
    ("year-end codes of the class list", "/lav_hjemkald", None, [("Laerer", "AB"), CRED, ("2b&12", "1")],
     "SELECT status FROM hold2win"),
    ("year-end page", "/aarsslutning", None, [("Laerer", "AB"), CRED, ("godkend", "x"), ("2b&12", "1")],
     "SELECT status FROM hold2win"),
    ("next-year order from the title list", "/lav_sommerbestil", None, [("laerkode", "AB"), CRED, ("12", "3a")],
     "SELECT holdnavn, bognummer FROM holdmidl ORDER BY rowid"),
    ("order from the title list", "/lav_sommerbestil", "normalbestil", [("laerkode", "AB"), CRED, ("13", "2b")],
     "SELECT laerer, holdnavn, bognummer FROM webbestil ORDER BY rowid"),
    ("next-year order cancelled", "/fortryd_bestil", None, [("laerer", "AB"), CRED, ("13,3a", "on")],
     "SELECT resnr FROM holdmidl"),
    ("next-year order stopped", "/stop_bestil", None, [("Laerer", "AB"), CRED, ("13,3a", "on")],
     "SELECT status FROM holdmidl"),
    ("order comment", "/konfirmer", None,
     [("laerer", "AB"), CRED, ("hold", "2b"), ("bog", "12"), ("niv", "0"), ("kommentar", "ny")],
     "SELECT kommentar FROM webbestil"),
    ("sub-group", "/Konfirmer_under", None,
     [("laerer", "AB"), ("hold", "2b"), ("bog", "12"), ("ho122b_1", "on"), ("ok", "OK"), ("laerer", "Slut"), CRED],
     "SELECT laerer, elevnummer FROM webbestil_elev"),
]

# The credential pairs of each kind; the hand-over credential is fetched through /ludus.
KINDS = [
    ("no credential", lambda h: [], False),
    ("wrong code", lambda h: [("password", "forkert")], False),
    ("empty code", lambda h: [("password", "")], False),
    ("another teacher's code", lambda h: [("password", "pwcd")], False),
    ("another teacher's hand-over", lambda h: [("password", h["CD"])], False),
    ("the teacher's code", lambda h: [("password", "pwab")], True),
    ("the teacher's hand-over", lambda h: [("password", h["AB"])], True),
    ("the school code", lambda h: [("masterpassword", SCHOOL_CODE)], True),
]

HANDOVER = re.compile(r'name="password" value="(WML\.[^"]+)"')


def handover(depot, teacher):
    """The credential the Ludus page hands over for the teacher."""
    r = depot.run("/ludus", query=f"{SIGN}x&bestilling&{teacher}")
    found = HANDOVER.search(r.text())
    assert found, r.text()
    return found.group(1)


def form(fields, pairs):
    out = []
    for f in fields:
        out += pairs if f is CRED else [f]
    return out


class WritePathTest(unittest.TestCase):
    def test_every_write_needs_the_teachers_own_credential(self):
        for name, path, query, fields, check in WRITES:
            for kind, pairs, writes in KINDS:
                with self.subTest(write=name, credential=kind), tempfile.TemporaryDirectory() as tmp:
                    depot = rows.Depot(tmp, MORE)
                    credentials = {t: handover(depot, t) for t in ("AB", "CD")}
                    before = depot.rows(check)
                    status, page = depot.post(path, form(fields, pairs(credentials)), query=query)
                    self.assertEqual(status, 200, page[:300])
                    after = depot.rows(check)
                    # The reservation page takes no school code.
                    if writes and not (path == "/reserver" and kind == "the school code"):
                        self.assertNotEqual(after, before, page[-600:])
                    else:
                        self.assertEqual(after, before, page[-600:])

    # A class or order that is not the teacher's refuses the write even with the right code.
    OTHERS = [
        ("order for another's class", "/bestilling", None,
         [("Laerer", "CD"), ("password", "pwcd"), ("Hold", "3c"), ("titel", "Bognummer=13"),
          ("valgt", "13 : (Rest/Total) Fysik B"), ("opret", "Bestil nu")], "SELECT * FROM webbestil"),
        ("recall of another's class", "/hjemkald", None, [("Password", "pwcd"), ("Laerer", "CD"), ("9z&12", "on")],
         "SELECT * FROM webbestil"),
        ("year-end code of another's class", "/lav_hjemkald", None,
         [("Laerer", "CD"), ("password", "pwcd"), ("2b&12", "1")], "SELECT * FROM hold2win"),
        ("next-year order of another's class", "/lav_sommerbestil", None,
         [("laerkode", "CD"), ("password", "pwcd"), ("12", "3a")], "SELECT * FROM holdmidl"),
        ("cancel of another's next-year order", "/fortryd_bestil", None,
         [("laerer", "CD"), ("password", "pwcd"), ("13,3a", "on")], "SELECT * FROM holdmidl"),
        ("comment on another's order", "/konfirmer", None,
         [("laerer", "CD"), ("password", "pwcd"), ("hold", "2b"), ("bog", "12"), ("niv", "0"), ("kommentar", "x")],
         "SELECT * FROM webbestil"),
        ("sub-group of an order not placed", "/Konfirmer_under", None,
         [("laerer", "CD"), ("hold", "2b"), ("bog", "12"), ("ho122b_1", "on"), ("laerer", "Slut"),
          ("password", "pwcd")], "SELECT * FROM webbestil_elev"),
        ("/bestil with an empty code", "/bestil", None,
         [("Bognummer", "12"), ("Laerer", ""), ("Hold", "2b"), ("kommentar", ""), ("udind", "ud")],
         "SELECT * FROM webbestil"),
        ("password change with a hand-over credential", "/telefon", None,
         [("Bognummer", "Skift"), ("Laerer", "AB-HANDOVER"), ("nytpass", "nyt123"), ("gentag", "nyt123"),
          ("Skiftpass", "Skift kode")], "SELECT * FROM lptabel"),
    ]

    def test_a_teacher_acts_only_within_the_teachers_own_rights(self):
        for name, path, query, fields, check in self.OTHERS:
            with self.subTest(name), tempfile.TemporaryDirectory() as tmp:
                depot = rows.Depot(tmp, MORE + "UPDATE holdlaer SET hold = '1x' WHERE laerer = 'CD';")
                fields = [(k, handover(depot, "AB") if v == "AB-HANDOVER" else v) for k, v in fields]
                before = depot.rows(check)
                status, page = depot.post(path, fields, query=query)
                self.assertEqual(status, 200, page[:300])
                self.assertEqual(depot.rows(check), before, page[-600:])


class FreshDepotTest(unittest.TestCase):
    """Without a Ludus signature or a school code nothing opens, not even with the code
    that older versions built in."""

    def test_no_hand_over_without_signature_or_school_code(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot = rows.Depot(tmp, "UPDATE webparam SET lectiokode = NULL;")
            ludus = depot.run("/ludus", query="x&bestilling&AB").text()
            self.assertNotIn("pwab", ludus)
            self.assertIn('name="password" value=""', ludus)
            lectio = depot.run("/lectio", query="&x&AB").text()
            self.assertIn("startlectio_elev", lectio)
            self.assertIn('name="masterpassword" value=""', lectio)
            for master in ("", "xlwmpvkcee"):
                status, page = depot.post("/bestilling", rows.order_page_fields(
                    masterpassword=master, password="", titel="Bognummer=13", valgt="13 : (Rest/Total) Fysik B",
                    opret="Bestil nu"))
                self.assertNotIn("pwab", page)
                self.assertEqual(len(depot.orders()), 0, master)


class NoSecretInAnyPageTest(unittest.TestCase):
    """Every path of the action table, posted as a hand-over would post it (the teacher's
    initials, the school code as master code, a hand-over credential), and the hand-over
    links: no answer holds a stored code, the school code, the signature or the secret."""

    PATHS = ["/search", "/form", "/form_elev", "/form_laerer_e", "/form_laerer_h", "/form_laerer_u", "/form_bestil",
             "/form_bestil_sommer", "/record", "/searchbog_hold", "/recordbog", "/searchbog_elever", "/recordbogElev",
             "/search_laerhold", "/RecordLaerer", "/recordhold", "/password2", "/bestil", "/hjemkald", "/password1",
             "/passwordcheck", "/telefon", "/adresse", "/direkte", "/lav_hjemkald", "/sommer_bestil",
             "/lav_sommerbestil", "/sommer_oversigt", "/fortryd_bestil", "/search_fagansvar", "/stop_bestil",
             "/laesbestil", "/sletbestil", "/konfirmer", "/konfirmer_under", "/sms", "/smsindgang", "/skiftpass",
             "/reserver", "/vis_reserver", "/bestilling", "/ludus", "/Hjemkaldelse", "/start", "/elevlaan",
             "/Udenkelt", "/sletenkelt", "/sommerbestilling", "/aarsslutning", "/bogholdelev", "/ludus_bestilling",
             "/ludus_reserver", "/ludus_Hjemkaldelse", "/ludus_elevlaan", "/ludus_Udenkelt",
             "/ludus_sommerbestilling", "/ludus_aarsslutning", "/ludus_bogholdelev", "/bogoversigt", "/oldstart",
             "/image", "/billeder", "/hvemhar", "/billedliste", "/lectio", "/startlectio", "/startsms", "/status",
             "/rfidcheck", "/Kantine", "/start_kantine", "/varer", "/mobil", "/startludus", "/underskriftliste",
             "/startlectio_elev"]

    def test_no_stored_secret_in_any_answer(self):
        with tempfile.TemporaryDirectory() as tmp:
            depot = rows.Depot(tmp, MORE)
            secret = depot.value("SELECT noegle FROM webnoegle")
            token = handover(depot, "AB")
            secrets = ["pwab", "pwcd", "DepotKode", SCHOOL_CODE, SCHOOL_CODE[::-1], SIGN, secret]
            bodies = [[("Laerer", "AB"), ("masterpassword", SCHOOL_CODE), ("Hold", "2b")],
                      [("Laerer", "AB"), ("password", token), ("Hold", "2b")],
                      [("Bognummer", "Aarsafslutning"), ("Laerer", token)],
                      [("Bognummer", "Fagansvarlig"), ("Laerer", token)]]
            answers = []
            for path in self.PATHS:
                for fields in bodies:
                    answers.append((path, depot.post(path, fields)[1]))
            coded = "".join("abcdef" + chr(ord(c) + 1) for c in SCHOOL_CODE)
            for link in (f"{SIGN}&bestilling&AB", f"{SIGN}&Hovedmenu&CD", f"{SIGN}&elevlaan&101"):
                answers.append(("/ludus?" + link, depot.run("/ludus", query=link).text()))
            for link in (f"{coded}&x&AB", f"{coded}&x&CD"):
                answers.append(("/lectio?" + link, depot.run("/lectio", query=link).text()))
            self.assertEqual(len(self.PATHS), 76)
            for where, page in answers:
                for s in secrets:
                    self.assertNotIn(s, page, f"{where}: {s}")


if __name__ == "__main__":
    harness.main()
