#!/usr/bin/python3
"""Random sequences of what teachers and the depot do with web orders, through the real
web_muno.cgi, checked after every step against a small model of the rules:

- an order (order page) and a recall (/hjemkald) are rows of one teacher, class, book and
  kind; a second one of the same kind is no new row, and no row changes kind or owner; a
  new order goes to the whole class;
- a comment (/konfirmer) and a sub-group (/Konfirmer_under) change the teacher's own
  order only, with the teacher's code; a sub-group of an order the teacher has not placed
  is refused; deleting an order (order page) takes its sub-group with it;
- the depot fetches (/laesbestil) and then removes (/sletbestil) what it fetched, one
  call per record, while the teachers go on working: a removal takes the first waiting
  row of the class and book whose record is still exactly one the depot fetched, and the
  sub-group rows of teachers with no order left for the class and book.

At the end the depot fetches and removes until nothing waits: every record it removed
was one it had fetched, and together they are what the teachers left."""
import collections
import random
import tempfile
import unittest
import urllib.parse

import harness

PASSWORD = "DepotKode"
TEACHERS = {"AB": "pwab", "CD": "pwcd", "EF": "pwef"}
CLASSES = {"2b": [101, 102, 103], "3c": [201, 202]}
BOOKS = [12, 13]
SEEDS = [1, 2, 3, 5, 8, 13]
STEPS = 25

FIXTURE = "".join(
    ["INSERT INTO webparam (lectiokode, farve, startfarve, websmtpuser, vis_ikke_menu) "
     "VALUES ('skolekode', 'E0E0E0', 'C0FFFF', '%s', 1);" % PASSWORD] +
    ["INSERT INTO lptabel (laerer, kode) VALUES ('%s', '%s');" % t for t in TEACHERS.items()] +
    ["INSERT INTO holdfuld (hold, lærer, antal) VALUES ('%s', 'AB', %d);" % (c, len(s)) for c, s in CLASSES.items()] +
    ["INSERT INTO holdlaer (laerer, hold) VALUES ('%s', '%s');" % (t, c) for t in TEACHERS for c in CLASSES] +
    ["INSERT INTO bog2 (bognummer, titel, total) VALUES (%d, 'Bog %d', 50);" % (b, b) for b in BOOKS] +
    ["INSERT INTO elev2 (elevnr, fornavn, klasse) VALUES (%d, 'E', ',%s,');" % (s, c)
     for c, students in CLASSES.items() for s in students])


class Row:
    """A waiting webbestil row as the model sees it; resnr and Dato are the program's."""

    def __init__(self, teacher, cls, book, order, resnr="", dato=""):
        self.teacher, self.cls, self.book, self.order = teacher, cls, book, order
        self.resnr, self.dato, self.comment = resnr, dato, ""

    def key(self):
        return (self.teacher, self.cls, self.book, self.order)


class Model:
    def __init__(self):
        self.rows = []          # in table order
        self.groups = {}        # (teacher, class, book) -> set of students
        self.fetched = collections.Counter()
        self.last_fetched = {}  # row -> the record the depot last fetched of it
        self.took = []          # (row, its record) for every row the depot removed

    def find(self, teacher, cls, book, order):
        return next((r for r in self.rows if r.key() == (teacher, cls, book, order)), None)

    def record(self, r):
        """What the export shows of a row, as the depot reads it back."""
        students = sorted(self.groups.get((r.teacher, r.cls, r.book), ())) if r.order else []
        return (str(r.resnr or ""), r.teacher, r.cls, str(r.book), "True" if r.order else "False", r.comment or "",
                tuple(str(s) for s in students))

    def remove(self, book, cls):
        removed = None
        for r in self.rows:
            if (r.cls, r.book) == (cls, book) and self.fetched[self.record(r)] > 0:
                removed = r
                break
        if removed:
            self.fetched[self.record(removed)] -= 1
            self.took.append((removed, self.record(removed)))
            self.rows.remove(removed)
        ordering = {r.teacher for r in self.rows if (r.cls, r.book) == (cls, book) and r.order}
        for key in [k for k in self.groups if k[1:] == (cls, book) and k[0] not in ordering]:
            del self.groups[key]
        return "Slettet" if removed else "Kunne ikke findes/slettes"


def export_records(text):
    """The export's order records as (resnr, laerer, holdnavn, bognummer, udlever, kommentar, students)."""
    records, current, students = [], {}, []
    for item in text.split("<BR>")[:-1]:
        key, _, value = item.strip('"').partition("=")
        if key == "Slutpost":
            records.append((current["resnr"], current["laerer"], current["holdnavn"], current["bognummer"],
                            current["udlever"], current["kommentar"], tuple(students)))
            current, students = {}, []
        elif key == "Elevnr":
            students.append(value)
        elif key in ("EnkeltUd", "Slutenkelt"):
            break
        else:
            current[key] = value
    return records


class Run:
    def __init__(self, test, depot, seed):
        self.test, self.depot, self.rnd = test, depot, random.Random(seed)
        self.model, self.queue, self.log = Model(), [], []

    def post(self, path, fields):
        r = self.depot.run(path, urllib.parse.urlencode(fields, encoding="cp1252").encode())
        self.test.assertEqual((r.code, r.status), (0, 200), (self.log, r.err, r.out[:300]))
        return r.text()

    # ------------------------------------------------------------ teachers

    def order(self, t, c, b):
        self.post("/form_bestil", [("Laerer", t), ("masterpassword", ""), ("password", TEACHERS[t]), ("Hold", c),
                                   ("titel", "Bognummer=%d" % b), ("valgt", "%d : (1/50) Bog" % b),
                                   ("Kommentar", ""), ("datobestil", ""), ("valgbestil", ""), ("opret", "Bestil nu")])
        if not self.model.find(t, c, b, True):
            resnr, dato = self.depot.rows("SELECT resnr, Dato FROM webbestil ORDER BY rowid DESC LIMIT 1")[0]
            self.model.rows.append(Row(t, c, b, True, resnr, dato))
            self.model.groups.pop((t, c, b), None)  # a new order goes to the whole class

    def recall(self, t, c, b):
        self.post("/hjemkald", [("Password", TEACHERS[t]), ("Laerer", t), ("%s&%d" % (c, b), "on")])
        if not self.model.find(t, c, b, False):
            self.model.rows.append(Row(t, c, b, False))

    def comment(self, t, c, b):
        text = self.rnd.choice(["", "senere", "kopi"])
        self.post("/konfirmer", [("laerer", t), ("hold", c), ("bog", str(b)), ("niv", "0"), ("kommentar", text),
                                 ("password", TEACHERS[t])])
        row = self.model.find(t, c, b, True)
        if row:
            row.comment = text

    def sub_group(self, t, c, b):
        students = CLASSES[c]
        ticked = [i for i in range(len(students)) if self.rnd.random() < 0.5]
        self.post("/Konfirmer_under", [("laerer", t), ("hold", c), ("bog", str(b))] +
                  [("ho%d%s_%d" % (b, c, i + 1), "on") for i in ticked] + [("ok", "OK"), ("laerer", "Slut"),
                                                                         ("password", TEACHERS[t])])
        if not self.model.find(t, c, b, True):
            return
        group = {students[i] for i in ticked}
        if group:
            self.model.groups[(t, c, b)] = group
        else:
            self.model.groups.pop((t, c, b), None)

    def delete(self, t, c, b):
        row = self.model.find(t, c, b, True)
        self.post("/form_bestil", [("Laerer", t), ("password", TEACHERS[t]), ("resnr", str(row.resnr)),
                                   ("Delete", "Slet valgte post")])
        self.model.rows.remove(row)
        self.model.groups.pop((t, c, b), None)

    # ------------------------------------------------------------ the depot

    def fetch(self):
        self.export = export_records(self.post("/laesbestil", [("password", PASSWORD)]))
        self.test.assertEqual(self.export, [self.model.record(r) for r in self.model.rows], self.log)
        self.model.fetched = collections.Counter(self.export)
        self.model.last_fetched.update({r: self.model.record(r) for r in self.model.rows})
        self.queue = [(int(rec[3]), rec[2]) for rec in self.export]

    def remove(self):
        book, cls = self.queue.pop(0) if self.queue else (self.rnd.choice(BOOKS), self.rnd.choice(list(CLASSES)))
        answer = self.post("/sletbestil", [("password", PASSWORD), ("bognr", str(book)), ("hold", cls)])
        self.test.assertEqual(answer, self.model.remove(book, cls), self.log)

    # ------------------------------------------------------------ the sequence

    def step(self):
        t, c, b = self.rnd.choice(list(TEACHERS)), self.rnd.choice(list(CLASSES)), self.rnd.choice(BOOKS)
        own = self.model.find(t, c, b, True)
        kinds = ["order", "order", "recall", "comment", "fetch", "remove", "remove"]
        if own:
            kinds += ["sub_group", "sub_group", "delete"]
        kind = self.rnd.choice(kinds)
        self.log.append((kind, t, c, b))
        if kind in ("fetch", "remove"):
            getattr(self, kind)()
        else:
            getattr(self, kind)(t, c, b)
        self.check()

    def check(self):
        d = self.depot
        self.test.assertEqual(
            d.rows("SELECT laerer, holdnavn, bognummer, udlever, coalesce(kommentar, '') FROM webbestil ORDER BY rowid"),
            [(r.teacher, r.cls, r.book, int(r.order), r.comment) for r in self.model.rows], self.log)
        stored = collections.defaultdict(set)
        for t, c, b, s in d.rows("SELECT laerer, hold, bognummer, elevnummer FROM webbestil_elev"):
            stored[(t, c, b)].add(s)
        self.test.assertEqual(dict(stored), self.model.groups, self.log)

    def drain(self):
        """The depot fetches and removes until nothing waits."""
        for _ in range(10):
            if not self.model.rows:
                break
            self.fetch()
            while self.queue:
                self.remove()
                self.check()
        self.test.assertEqual(self.depot.rows("SELECT count(*) FROM webbestil"), [(0,)], self.log)
        self.test.assertEqual(self.depot.rows("SELECT count(*) FROM webbestil_elev"), [(0,)], self.log)


class OrderModelTest(unittest.TestCase):
    def test_random_sequences_keep_to_the_rules(self):
        for seed in SEEDS:
            with self.subTest(seed=seed), tempfile.TemporaryDirectory() as tmp:
                run = Run(self, harness.Depot(tmp, FIXTURE), seed)
                for _ in range(STEPS):
                    run.step()
                run.drain()
                # Each row the depot removed left in the state the depot had last fetched
                # of it: no change a teacher made after a fetch went with the removal.
                for row, record in run.model.took:
                    self.assertEqual(record, run.model.last_fetched.get(row), run.log)


if __name__ == "__main__":
    harness.main()
