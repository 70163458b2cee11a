#!/usr/bin/python3
"""A closed function writes nothing, even when the request carries the button that would
write: the order page is posted with "opret" (order now) once with its function open and
once closed. Open, the order and its class-loan row are stored; closed, the answer is the
depot's alert and both tables stay empty."""
import shutil
import sys
import tempfile

import harness

FIXTURE = """
INSERT INTO webparam (hjemkaldte, lectiokode, farve, startfarve) VALUES ('', 'skole7', 'C0C0C0', 'FFFFFF');
INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'hemmelig');
INSERT INTO holdfuld (hold, lærer, antal, kode, fag) VALUES ('2b', 'AB', 2, 'FY', 'Fysik');
INSERT INTO holdlaer (laerer, hold, kode) VALUES ('AB', '2b', 'FY');
INSERT INTO bog2 (bognummer, titel, forfatter, forlag, fag, antal, total, ebog) VALUES
  (12, 'Fysik C', 'Per Hansen', 'Systime', 'Fysik', 0, 5, 0);
INSERT INTO elev2 (elevnr, fornavn, efternavn, klasse, stamklasse) VALUES
  (101, 'Anna', 'Hansen', ',2b,', '2b'), (102, 'Bo', 'Jensen', ',2b,', '2b');
"""

BODY = b"Laerer=AB&Hold=2b&password=hemmelig&titel=fysik&valgt=12+%3A+Fysik+C&opret=Bestil+nu"

ALERT = ("<script language=\"javascript\"> alert(\"Bogdepotet har i \xf8jeblikket lukket for adgang til denne "
         "funktion\")\r history.go(-2)  </script>").encode("cp1252")


def run(tmp, path, open_row):
    shutil.rmtree(tmp, ignore_errors=True)
    depot = harness.Depot(tmp, FIXTURE)
    depot.rows("INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('bestil', 'bestilling', ?)", open_row)
    r = depot.run(path, BODY, timeout=30)
    rows = (depot.value("select count(*) from webbestil"), depot.value("select count(*) from hold2win"))
    return r.out, rows


def main():
    harness.parse_args()
    tmp = tempfile.mkdtemp(prefix="gate-")
    failures = []
    try:
        for path in ("/bestilling", "/ludus_bestilling"):
            page, rows = run(tmp, path, 1)
            if rows != (1, 1) or ALERT in page:
                failures.append(f"{path} open: expected the order stored, got rows {rows}")
            page, rows = run(tmp, path, 0)
            if rows != (0, 0):
                failures.append(f"{path} closed: the page wrote {rows}")
            if not page.endswith(ALERT):
                failures.append(f"{path} closed: not the alert: {page[-300:]!r}")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    for f in failures:
        print(f)
    print("closed functions write nothing" if not failures else "FAILED")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
