#!/usr/bin/python3
"""A class name matches itself only, on every page that lists the students of a class.

Each class below has one student of its own; a neighbour class whose name the class
would match as a LIKE pattern (or as part of a longer name) has another. Every list page
is asked for every class and must show the class's own student and nobody else's; "%"
and "_" alone, posted as a class, list nobody.
"""
import os
import re
import tempfile
import unittest
import urllib.parse

import harness

# (class, its student's surname, a neighbour the name would match as a pattern)
CLASSES = [
    ("1_a", "Understreg", "1xa"),
    ("2%b", "Procent", "2zzb"),
    ("3\\c", "Skraastreg", "3\\\\c"),
    ("æø å", "Øresund", "æø åx"),
    ("4\"q'", "Citat", "4\"q'z"),
    ("1a", "Kort", "1a Ma"),
]


def sql_text(s):
    return "'" + s.replace("'", "''") + "'"


def fixture():
    lines = [
        "DELETE FROM webparam;",
        "INSERT INTO webparam (hjemkaldte, lectiokode, webmuno_elevnavne, billede, farve, startfarve, Bestil, "
        "Hjemkald, vis_ikke_menu, elevnavn) VALUES ('', 'kode123', 0, '', 'C0FFFF', 'F0F0F0', 1, 1, 0, 0);",
        "INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'hemmelig');",
        "INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('bogholdelev.jpg', 'bogholdelev', 1);",
        "INSERT INTO bog2 (bognummer, titel, forfatter, fag, antal, total, ebog) VALUES "
        "(520850, 'Matematik 1', 'Hansen', 'Matematik', 3, 30, 0);",
    ]
    nr = 2000
    for cls, surname, neighbour in CLASSES:
        for c, name in ((cls, surname), (neighbour, "Nabo" + surname)):
            nr += 1
            lines.append("INSERT INTO elev2 (elevnr, fornavn, efternavn, klasse, stamklasse, adresse, telefon) "
                         "VALUES (%d, 'Elev', %s, %s, %s, 'Vej %d', '2020%04d');"
                         % (nr, sql_text(name), sql_text("," + c + ","), sql_text(c), nr, nr))
            lines.append("INSERT INTO elevhold (elevnr, hold) VALUES (%d, %s);" % (nr, sql_text(c)))
            lines.append("INSERT INTO ud2 (elevnummer, bognummer, uddato) VALUES (%d, 520850, '2025-08-10');" % nr)
            lines.append("INSERT INTO holdfuld (hold, lærer, antal, kode, fag) VALUES (%s, 'AB', 1, 'MA', 'Matematik');"
                         % sql_text(c))
            lines.append("INSERT INTO holdlaer (laerer, hold, kode) VALUES ('AB', %s, 'MA');" % sql_text(c))
            lines.append("INSERT INTO hold2win (holdnr, bognummer, status, lærer, uddato, fag, hjemkaldt) VALUES "
                         "(%s, 520850, '', 'AB', '2025-08-10', 'MA', 0);" % sql_text(c))
    return "\n".join(lines)


def form(**fields):
    return urllib.parse.urlencode(fields, encoding="cp1252").encode()


# The list pages: (name, request for a class -> (path, body or None, query or None)).
PAGES = [
    ("telephone list", lambda c: ("/telefon", form(Bognummer="Telefonliste", Laerer="hemmelig", Hold=c), None)),
    ("address list", lambda c: ("/adresse", form(Bognummer="Adresseliste", Laerer="hemmelig", Hold=c), None)),
    ("picture sheet", lambda c: ("/billedliste", form(Hold=c, Password="hemmelig", Laerer="AB",
                                                      godkend="Vis Billedliste"), None)),
    ("signature sheet", lambda c: ("/underskriftliste", None, form(Hold=c, Retur="sommer", Titel="Bog").decode())),
    ("who has the book", lambda c: ("/hvemhar", None, form(holdnavn=c, Titel="Matematik 1", bognr="520850").decode())),
    ("SMS list", lambda c: ("/telefon", form(Laerer="AB", Password="hemmelig", Hold=c, smstype="1",
                                             SMS="Opbyg SMS"), None)),
    ("book holders of a class", lambda c: ("/bogholdelev", form(titel="Matematik", valgt="520850 : Matematik 1",
                                                                art="fra_hold", Hold=c), None)),
]


class ClassNames(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="class-names-")
        cls.depot = harness.Depot(cls.tmp.name, fixture())
        # The SMS builder needs the school's SMS settings; it sends nothing.
        with open(os.path.join(cls.depot.site, "smtp.ini"), "wb") as f:
            f.write(b"127.0.0.1\nsmsuser\nsmspass\nsms@127.0.0.1\nsms@127.0.0.1\nskole\n")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def page(self, request):
        path, body, query = request
        r = self.depot.run(path, body, query=query)
        self.assertEqual(r.code, 0, r.err)
        self.assertTrue(r.out.startswith(b"Status: 200 OK"), r.out[:300])
        return r.text()

    def test_every_list_page_shows_the_class_itself_only(self):
        for page, request in PAGES:
            for cls, surname, neighbour in CLASSES:
                with self.subTest(page=page, cls=cls):
                    text = self.page(request(cls))
                    self.assertIn(surname, text)
                    self.assertNotIn("Nabo" + surname, text)
                    others = [s for _, s, _ in CLASSES if s != surname]
                    self.assertFalse([s for s in others if s in text.replace("Nabo", "")])

    def test_wildcards_alone_list_nobody(self):
        for page, request in PAGES:
            for wildcard in ("%", "_", "%%"):
                with self.subTest(page=page, cls=wildcard):
                    text = self.page(request(wildcard))
                    self.assertFalse([s for _, s, _ in CLASSES if s in text])

    def test_a_students_class_choice_holds_the_students_own_classes(self):
        # Each student signs in with a user name; the class drop-down offers the classes of
        # the student's list, not the neighbours a pattern would also find.
        def shown(c):
            return c.replace("&", "&amp;").replace('"', "&quot;").replace("'", "&#39;")

        for i, (cls, surname, neighbour) in enumerate(CLASSES):
            for who, own, other in ((surname, cls, neighbour), ("Nabo" + surname, neighbour, cls)):
                with self.subTest(student=who):
                    user = "elev%d%s" % (i, who[:4])
                    self.depot.script("UPDATE elev2 SET bruger = %s WHERE efternavn = %s" % (sql_text(user), sql_text(who)))
                    text = self.page(("/password2", form(Bognummer="Telefonliste", Laerer=user), None))
                    options = re.findall(r"<option>([^<]*)</option>", text)
                    self.assertIn(shown(own), options)
                    self.assertNotIn(shown(other), options)

    def test_class_holders_count_each_class_by_its_own_students(self):
        # The title's class list counts, per class, the students of that class holding it.
        text = self.page(("/recordbog", None, "520850"))
        for cls, _, neighbour in CLASSES:
            for c in (cls, neighbour):
                with self.subTest(cls=c):
                    shown = c.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;") \
                        .replace('"', "&quot;").replace("'", "&#39;")
                    self.assertRegex(text, r">%s</a></td>\r<td>1</td>" % re.escape(shown))


if __name__ == "__main__":
    harness.main()
