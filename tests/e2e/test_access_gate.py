#!/usr/bin/python3
"""A closed function writes nothing, even when the request carries the button that would
write: the order page is posted with "opret" (order now) once with its function open and
once closed. Open, the order and its class-loan row are stored; closed, the answer is the
depot's alert and both tables stay empty."""
import argparse
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile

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


def run(args, tmp, path, open_row):
    depot = os.path.join(tmp, "depot")
    site = os.path.join(tmp, "site")
    shutil.rmtree(tmp, ignore_errors=True)
    os.makedirs(site)
    subprocess.run([args.tool, "init", depot], check=True, stdout=subprocess.DEVNULL)
    con = sqlite3.connect(os.path.join(depot, "depot.sqlite"))
    con.executescript(FIXTURE)
    con.execute("INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('bestil', 'bestilling', ?)", (open_row,))
    con.commit()
    con.close()
    with open(os.path.join(site, "web_muno.ini"), "wb") as f:
        f.write(depot.encode() + b"\r\n")
    env = {"PATH": "/usr/bin:/bin", "REQUEST_METHOD": "POST", "SCRIPT_NAME": "/cgi-bin/web_muno.cgi",
           "PATH_INFO": path, "CONTENT_TYPE": "application/x-www-form-urlencoded",
           "CONTENT_LENGTH": str(len(BODY)), "WINMUNO_PATH": depot}
    p = subprocess.run([args.cgi], input=BODY, env=env, cwd=site, capture_output=True, timeout=30)
    con = sqlite3.connect(os.path.join(depot, "depot.sqlite"))
    rows = (con.execute("select count(*) from webbestil").fetchone()[0],
            con.execute("select count(*) from hold2win").fetchone()[0])
    con.close()
    return p.stdout, rows


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cgi", required=True)
    ap.add_argument("--tool", required=True)
    args = ap.parse_args()
    args.cgi = os.path.abspath(args.cgi)
    args.tool = os.path.abspath(args.tool)
    tmp = tempfile.mkdtemp(prefix="gate-")
    failures = []
    try:
        for path in ("/bestilling", "/ludus_bestilling"):
            page, rows = run(args, tmp, path, 1)
            if rows != (1, 1) or ALERT in page:
                failures.append(f"{path} open: expected the order stored, got rows {rows}")
            page, rows = run(args, tmp, path, 0)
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
