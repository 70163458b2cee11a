"""Paradox tables for the tests of `webmuno import|refresh|export-paradox`, written the way
the depot's desktop system keeps them by the tests' own writer (paradox_fixture, built
beside webmuno):

    tables = paradox_tables.school()        # a small school: every desktop table but rave
    tables["Bog2.DB"].rows.append([...])    # change what a test needs
    paradox_tables.write(directory, tables.values())

Values of a row: None is no value, bytes are written in hex (blobs), True/False are 0/1,
anything else as its text (dates 2026-08-01, timestamps 2026-08-01 10:15:00).
"""
import os
import subprocess
import urllib.parse

import harness


class Table:
    def __init__(self, file, fields, rows=(), codepage=1252, password=None):
        self.file, self.fields, self.rows = file, list(fields), [list(r) for r in rows]
        self.codepage, self.password = codepage, password

    def description(self):
        head = "table %s %d%s\n" % (self.file, self.codepage, " " + self.password if self.password else "")
        lines = [head] + ["field %s %s\n" % f for f in self.fields]
        for row in self.rows:
            assert len(row) == len(self.fields), (self.file, row)
            lines.append("row " + "\t".join(_value(v) for v in row) + "\n")
        return "".join(lines)


def _value(v):
    if v is None:
        return "\\N"
    if isinstance(v, bytes):
        return v.hex()
    if isinstance(v, bool):
        return "1" if v else "0"
    return str(v).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def writer():
    return os.path.join(os.path.dirname(harness.TOOL), "paradox_fixture")


def write(directory, tables):
    os.makedirs(directory, exist_ok=True)
    text = "".join(t.description() for t in tables)
    subprocess.run([writer(), directory], input=text.encode(), check=True)


# A JPEG-like picture big enough for a block of its own in the .MB file.
PICTURE = b"\xff\xd8\xff\xe0" + bytes(range(256)) * 20 + b"\xff\xd9"
# A memo longer than a shared .MB block holds, with Danish letters.
LONG_MEMO = "Bøgerne må ikke skrives i. " * 100
SHORT_MEMO = "Læs først kapitel 1"


def school():
    """A small school's desktop tables (elev2 and lptabel in code page 865, the titles
    encrypted), keyed by file name."""
    tables = [
        Table("webparam.DB", [("Hjemkaldte", "A20"), ("Lectiokode", "A20"), ("Farve", "A6"), ("Startfarve", "A6"),
                              ("Bestil", "L"), ("Hjemkald", "L"), ("Websmtpuser", "A20")],
              [["", "skolekode", "E0E0E0", "C0FFFF", True, True, "DepotKode"]]),
        Table("ftp.DB", [("LMS_sign", "A10")], [["SKO"]]),
        Table("webknapper.DB", [("Knapnavn", "A20"), ("Sti", "A40"), ("Aktiv", "L")],
              [["b.jpg", "bestilling", True], ["r.jpg", "reserver", True], ["h.jpg", "Hjemkaldelse", True],
               ["s.jpg", "Sommerbestilling", False]]),
        Table("lptabel.DB", [("Laerer", "A10"), ("Kode", "A20"), ("Cpr", "A11"), ("Navn", "A40"),
                             ("Seneste_aarsslut", "@")],
              [["AB", "pwab", None, "Anne Bøgh", "2026-06-20 14:30:05"],
               ["CD", "pwcd", "0101701234", "Carl Dæhn", None],
               ["LSØ", "lsø123", None, "Lise Søgård", None]], codepage=865),
        Table("Holdfuld.DB", [("Hold", "A20"), ("Lærer", "A20"), ("Antal", "S"), ("Kode", "A10"), ("Fag", "A30")],
              [["1a", "AB", 2, "DA", "Dansk"], ["2b", "CD", 1, "FY", "Fysik"]]),
        Table("holdlaer.DB", [("Laerer", "A10"), ("Hold", "A20"), ("Kode", "A10")],
              [["AB", "1a", "DA"], ["CD", "2b", "FY"]]),
        Table("elev2.DB", [("Elevnr", "I"), ("Fornavn", "A30"), ("Efternavn", "A30"), ("Kortnavn", "A20"),
                           ("Klasse", "A100"), ("Stamklasse", "A10"), ("Bruger", "A20"), ("Adresse", "A40"),
                           ("Postnr og by", "A40"), ("Telefon", "A15"), ("Tid", "A10")],
              [[1001, "Søren", "Ærø", "SÆ", ",1a,", "1a", "soeren", "Åvej 1", "5000 Odense C", "20304050", "0"],
               [1002, "Åse", "Øster", "ÅØ", ",1a,", "1a", "aase", None, None, None, None],
               [1003, "Bo", "", None, ",2b,", "2b", "bo", None, None, None, None],
               [5001, "Anne", "Bøgh", None, ",Lærer,", None, "ab", None, None, None, None]], codepage=865),
        Table("Bog2.DB", [("Bognummer", "I"), ("Titel", "A60"), ("Forfatter", "A40"), ("Forlag", "A40"),
                          ("Fag", "A30"), ("Antal", "S"), ("Total", "S"), ("Pris", "$"), ("Ebog", "L"),
                          ("Art", "A10"), ("Plads", "A10"), ("Svind", "S"), ("Beskrivelse", "M20")],
              [[7, "Dansk på én gang", "Åge Ørsted", "Gyldendal", "Dansk", 2, 30, 149.95, False, "Grundbog",
                "A-12", 0, SHORT_MEMO],
               [42, "Fysik B", "Niels Bohr", None, "Fysik", 1, 20, 249.5, False, None, "B-3", 1, LONG_MEMO],
               [8, "E-bogen", None, None, "Dansk", 0, 100, None, True, None, None, None, None]],
              password="bavo"),
        Table("Ud2.DB", [("Elevnummer", "I"), ("Bognummer", "I"), ("Uddato", "D"), ("Afleveres", "D"),
                         ("Fixpris", "N"), ("Ebog", "L"), ("Kvitlist", "S"), ("RFID", "A24")],
              [[1001, 7, "2026-08-10", None, 150.0, False, 0, "E004010012345678"],
               [1002, 7, "1990-01-01", None, None, None, -1, None],
               [1003, 42, "2026-08-11", "2026-12-20", 249.5, False, 3, None]]),
        Table("Hold2win.DB", [("Holdnr", "A20"), ("Bognummer", "I"), ("Status", "A4"), ("Lærer", "A10"),
                              ("Fag", "A10"), ("Uddato", "D"), ("Hjemkaldt", "L"), ("Hjemdato", "D"),
                              ("Aendret", "D"), ("Hjem_antal", "S")],
              [["1a", 7, None, "AB", "DA", "2026-08-10", False, None, None, None],
               ["2b", 42, "AX", "CD", "FY", "2026-08-11", False, None, None, None]]),
        Table("Holdfremtid.DB", [("Holdnavn", "A20"), ("Lærer", "A20"), ("Antal", "S"), ("Fag", "A30")],
              [["2a", "AB", 25, "Dansk"]]),
        Table("holdmidl.DB", [("Resnr", "I"), ("Holdnavn", "A20"), ("Bognummer", "I"), ("Fag", "A30"),
                              ("Status", "A2"), ("Manko", "S"), ("Forceres", "A1")],
              [[1, "2a", 7, "Dansk", "OK", 0, None]]),
        Table("fag2.DB", [("Navn", "A30"), ("Forkortelse", "A10"), ("Ansvar", "A10")],
              [["Dansk", "DA", "AB"], ["Fysik", "FY", "CD"]]),
        Table("elevhold.DB", [("Elevnr", "I"), ("Hold", "A20"), ("Unr", "S")],
              [[1001, "1a", 1], [1002, "1a", 2], [1003, "2b", 0]]),
        Table("webbestil.DB", [("Resnr", "I"), ("Laerer", "A10"), ("Holdnavn", "A20"), ("Bognummer", "I"),
                               ("Titel", "A60"), ("Antal", "S"), ("Udlever", "L"), ("Kommentar", "M30"),
                               ("Dato", "@")],
              [[1, "CD", "2b", 42, "Fysik B", 1, True, "Ring før levering – tak", "2026-08-12 09:15:00"]]),
        Table("webbestil_elev.DB", [("Laerer", "A10"), ("Hold", "A20"), ("Bognummer", "I"), ("Elevnummer", "I"),
                                    ("Slutdato", "A10")],
              [["CD", "EnkeltUd", 7, 1003, "20-12-2026"]]),
        Table("reservation.DB", [("Resnr", "I"), ("Bognummer", "I"), ("Laerer", "A10"), ("Hold", "A20"),
                                 ("Uddato", "D"), ("Hjemdato", "D"), ("Oprettet", "D"), ("Antal", "S"),
                                 ("Redigeret", "A2"), ("Titel", "A60")],
              [[1, 42, "AB", "1a", "2026-09-01", "2026-09-02", "2026-08-01", 2, None, "Fysik B"],
               [2, 7, "CD", "2b", None, None, "2026-08-02", 1, "SL", "Dansk på én gang"]]),
        Table("billeder.DB", [("Elevnr", "I"), ("Billede", "B10")], [[1001, PICTURE], [1002, None]]),
        Table("kantinemenu.DB", [("Gruppe", "L"), ("Sti", "A20"), ("Beskrivelse", "A40")],
              [[True, "mad", "Mad og drikke"]]),
        Table("varer.DB", [("Gruppe", "A20"), ("Navn", "A40"), ("Pris", "$"), ("Tidspunkt", "T"), ("Løbenr", "+"),
                           ("Kode", "Y4"), ("Opskrift", "F20"), ("Foto", "G10")],
              [["mad", "Rugbrød med æg", 18.5, "11:30:00", 1, b"\x01\x02\x03\x04", "Rugbrød, æg og karse",
                b"\xff\xd8small\xff\xd9"]]),
        Table("eannumre.DB", [("Ean", "A13"), ("Isbn", "A13"), ("Bognummer", "I")],
              [["9788700000001", "8700000001", 42]]),
        Table("blacklst.DB", [("Elevnr", "I")], [[1003]]),
    ]
    return {t.file: t for t in tables}


# ---------------------------------------------------------------- the web's side

def reservation_form(teacher, password, cls, book, title):
    return urllib.parse.urlencode(
        {"Laerer": teacher, "password": password, "Hold": cls, "titel": "Bognummer=%d" % book,
         "valgt": "%d : %s" % (book, title), "resnr": "", "udhjem": "ud", "uddato": "",
         "opret": "Opret ny reservation"}, encoding="cp1252").encode()


def web_writes(depot):
    """An order, a reservation, a password change and a recall mark through the pages, and
    an individual loan as its page writes it."""
    posts = [
        ("/bestilling", "Laerer=AB&Hold=1a&masterpassword=&password=pwab&titel=Bognummer%3D42"
                        "&valgt=42+%3A+Fysik+B&opret=Bestil+nu&Kommentar=web&datobestil=&valgbestil="),
        ("/reserver", reservation_form("AB", "pwab", "1a", 7, "Dansk").decode()),
        ("/telefon", "Bognummer=Nyt+password+til+CD&Laerer=pwcd&nytpass=ny1&gentag=ny1&Skiftpass=Skift+kode"),
        ("/Hjemkaldelse", "Laerer=AB&masterpassword=&password=pwab&Hold=1a&godkend=Godkend+hjemkaldelser&1a%267=on"),
    ]
    for path, body in posts:
        r = depot.run(path, body.encode())
        assert r.code == 0 and r.out.startswith(b"Status: 200 OK\r\n"), (path, r.out[:300], r.err)
    depot.rows("INSERT INTO ud2 (elevnummer, bognummer, registreret_af, uddato) VALUES (1002, 42, 'AB', '2026-08-20')")
    depot.rows("INSERT INTO webbestil_elev (laerer, hold, bognummer, elevnummer) VALUES ('AB', 'EnkeltUd', 42, 1002)")
