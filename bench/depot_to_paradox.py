"""Writes the tables the desktop system keeps (and shares with the web) of a depot as the
desktop's Paradox tables, so that `webmuno import` and `refresh` can be timed on a school of
the benchmark's size:

    python3 bench/depot_to_paradox.py DEPOT.sqlite PARADOX_FIXTURE OUT_DIR

Field types follow the depot's column types; text longer than an alpha field holds becomes
a memo. PARADOX_FIXTURE is the tests' table writer, built beside webmuno."""
import os
import sqlite3
import subprocess
import sys

# The web's own tables and the program's bookkeeping stay out: the desktop never has them.
SKIP = {"webbestil", "webbestil_elev", "reservation", "rave", "webbestil_hentet"}


def value(v):
    if v is None:
        return "\\N"
    if isinstance(v, bytes):
        return v.hex()
    return str(v).replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\r", "")


# Paradox field types of the depot's column types; text is alpha, or memo when too long.
FIELD_TYPES = {"INTEGER": "I", "REAL": "N", "BOOLEAN": "L", "DATE": "D", "DATETIME": "@", "BLOB": "B10"}


def field_type(kind, longest):
    if kind.upper() in FIELD_TYPES:
        return FIELD_TYPES[kind.upper()]
    return "A%d" % max(1, longest) if longest <= 255 else "M20"


def main(depot, writer, out):
    db = sqlite3.connect(depot)
    tables = [r[0] for r in db.execute(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'wm\\_%' ESCAPE '\\' "
        "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name")]
    text = []
    for table in tables:
        if table in SKIP:
            continue
        columns = list(db.execute('SELECT name, type FROM pragma_table_info(?)', (table,)))
        fields = []
        for name, kind in columns:
            longest = db.execute('SELECT max(length(CAST("%s" AS BLOB))) FROM "%s"' % (name, table)).fetchone()[0]
            fields.append((name, field_type(kind, longest or 1)))
        text.append("table %s.DB 1252\n" % table)
        text.extend("field %s %s\n" % f for f in fields)
        names = ", ".join('"%s"' % c[0] for c in columns)
        for row in db.execute('SELECT %s FROM "%s"' % (names, table)):
            text.append("row " + "\t".join(value(v) for v in row) + "\n")
    os.makedirs(out, exist_ok=True)
    subprocess.run([writer, out], input="".join(text).encode(), check=True)


if __name__ == "__main__":
    main(*sys.argv[1:])
