#!/usr/bin/python3
"""Student pictures leave the picture folder when the pictures page asks for it: a
teacher with an accepted password who chooses a class on the pictures page under the
upper-case path /BILLEDER has that class's pictures (left in elevbilleder/ by an earlier
picture sheet) removed after the page is out. The lower-case path /billeder, which the
start page links to, removes nothing, nor does a wrong password. No request, whatever its
fields, removes or writes a file outside the picture folder: a stored student "number"
that is a path is never made into a file name."""
import os
import shutil
import sys
import tempfile

import harness

FIXTURE = """
INSERT INTO webparam (hjemkaldte, lectiokode, farve, startfarve) VALUES ('', 'skole7', 'C0C0C0', 'FFFFFF');
INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'hemmelig');
INSERT INTO holdlaer (laerer, hold, kode) VALUES ('AB', '1a', 'DA'), ('AB', '2x  Bi b', 'BI');
INSERT INTO elev2 (elevnr, fornavn, efternavn, klasse, stamklasse) VALUES
  (610, 'Anna', 'Holm', ',1a,', '1a'),
  (611, 'Bo', 'Dahl', ',1a,2x  Bi b,', '1a'),
  (612, 'Carl', 'Berg', ',2x  Bi b,', '2b'),
  (701, 'Dorte', 'Lund', ',3c,', '3c');
-- A damaged row whose number is a path out of the picture folder.
INSERT INTO elev2 (elevnr, fornavn, efternavn, klasse) VALUES ('../outside', 'X', 'Y', ',1a,');
"""

PICTURES = ["610.jpg", "611.jpg", "612.jpg", "701.jpg"]

# (what it shows, path, body, pictures left afterwards)
CASES = [
    ("upper-case path, class 1A", "/BILLEDER",
     b"Laerer=AB&masterpassword=&password=hemmelig&Hold=1A", ["612.jpg", "701.jpg"]),
    ("upper-case path, class as posted by the browser (blank run collapsed)", "/BILLEDER",
     b"Laerer=AB&masterpassword=&password=hemmelig&Hold=2X+BI+B", ["610.jpg", "701.jpg"]),
    ("upper-case path, school-system code instead of the password", "/BILLEDER",
     b"Laerer=AB&masterpassword=skole7&password=&Hold=1A", ["612.jpg", "701.jpg"]),
    ("lower-case path: the pictures stay", "/billeder",
     b"Laerer=AB&masterpassword=&password=hemmelig&Hold=1A", PICTURES),
    ("mixed-case path: the pictures stay", "/Billeder",
     b"Laerer=AB&masterpassword=&password=hemmelig&Hold=1A", PICTURES),
    ("wrong password: the pictures stay", "/BILLEDER",
     b"Laerer=AB&masterpassword=&password=Hemmelig&Hold=1A", PICTURES),
    ("no class chosen: the pictures stay", "/BILLEDER",
     b"Laerer=AB&masterpassword=&password=hemmelig&Hold=", PICTURES),
    ("a class that is a path: nothing outside", "/BILLEDER",
     b"Laerer=AB&masterpassword=&password=hemmelig&Hold=..%2F..%2Foutside", PICTURES),
    ("quotes and a LIKE wildcard in the class match no class", "/BILLEDER",
     b"Laerer=AB&masterpassword=&password=hemmelig&Hold=%25%22+or+%221%22%3D%221", PICTURES),
]


def listing(root):
    out = set()
    for d, dirs, files in os.walk(root):
        for f in files:
            out.add(os.path.relpath(os.path.join(d, f), root))
    return out


def main():
    harness.parse_args()
    tmp = tempfile.mkdtemp(prefix="pictures-")
    failures = []
    try:
        depot = harness.Depot(tmp, FIXTURE)
        site = depot.site
        folder = os.path.join(site, "elevbilleder")
        for name, path, body, left in CASES:
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            for p in PICTURES:
                with open(os.path.join(folder, p), "wb") as f:
                    f.write(b"\xff\xd8\xff\xd9")
            # Files beside and above the picture folder that a path could reach.
            for outside in (os.path.join(site, "outside.jpg"), os.path.join(tmp, "outside.jpg")):
                with open(outside, "wb") as f:
                    f.write(b"keep")
            before = listing(tmp)
            r = depot.run(path, body, timeout=30)
            if r.code != 0 or not r.out.startswith(b"Status: 200 OK"):
                failures.append(f"{name}: no page: {r.out[:200]!r} {r.err[-300:]!r}")
                continue
            if b"Billedliste: Liste med elevnavne og billeder" not in r.out:
                failures.append(f"{name}: {path} did not show the pictures page")
            now = sorted(os.listdir(folder))
            if now != sorted(left):
                failures.append(f"{name}: pictures left {now}, expected {sorted(left)}")
            removed = before - listing(tmp)
            added = listing(tmp) - before
            # The depot's write-ahead log and its index stay beside it between requests.
            journal = {"depot/depot.sqlite-wal", "depot/depot.sqlite-shm"}
            outside_changes = {f for f in removed | added if not f.startswith("site/elevbilleder/") and f not in journal}
            if outside_changes:
                failures.append(f"{name}: files outside the picture folder changed: {sorted(outside_changes)}")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    for f in failures:
        print(f)
    print(f"{len(CASES)} cases: pictures removed only as asked" if not failures else "FAILED")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
