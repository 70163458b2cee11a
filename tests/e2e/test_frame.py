#!/usr/bin/python3
"""The request frame through the real binary: the diagnostic log is appended only when
the depot keeps one, and a request leaves no folder of its own behind."""
import functools
import http.server
import os
import re
import subprocess
import tempfile

import harness


def run(depot, path, query="", extra=None):
    return depot.run(path, query=query, extra=extra, timeout=30).out


def main():
    harness.parse_args()
    failures = []

    def check(cond, what):
        if not cond:
            failures.append(what)

    with tempfile.TemporaryDirectory() as tmp:
        # No ini: the alias "winmuno" names the depot through WINMUNO_PATH.
        d = harness.Depot(tmp, ini=False)
        depot, site = d.dir, d.site
        log = os.path.join(depot, "log_web.txt")
        run(d, "/rfidcheck", "rfid=0123456789")
        check(not os.path.exists(log), "the log file is never created by the program")

        open(log, "w").close()
        out = run(d, "/rfidcheck", "rfid=0123456789")
        check(b"ikke udl\xe5nt" in out, "rfidcheck answers on the alias depot")
        lines = open(log, encoding="cp1252", newline="").read().split("\r\n")[:-1]
        messages = [l.split(",", 2)[2] for l in lines]
        check(messages == ["Inde i rfidcheck", "Fundet rfid=0123456789", "Inden åben query", "Efter åben Query", ""],
              f"log messages in order, in Windows-1252, got {messages}")
        check(all(re.match(r"\d\d-\d\d-\d{4},\d\d:\d\d:\d\d,", l) for l in lines), "log lines start with date,time")

        # A value from the request never ends a log line: CR, LF, other control characters
        # (C0, DEL, C1, the Unicode line separators) cannot forge a line of their own.
        open(log, "w").close()
        forged = ["X%0D%0A01-01-2000,10:00:00,forfalsket", "X%0A01-01-2000,10:00:00,forfalsket",
                  "X%0D01-01-2000,10:00:00,forfalsket", "X%0B%0C%00%1B%7F01-01-2000,forfalsket",
                  "X%81%8D%9D01-01-2000,forfalsket"]
        for rfid in forged:
            run(d, "/rfidcheck", "rfid=" + rfid)
        raw = open(log, "rb").read()
        lines = raw.split(b"\r\n")[:-1]
        check(len(lines) == 5 * len(forged), f"one line per message, got {lines!r}")
        check(all(re.match(rb"\d\d-\d\d-\d{4},\d\d:\d\d:\d\d,", l) for l in lines),
              f"every line is a message of the program, got {lines!r}")
        check(not re.search(rb"[\x00-\x1f\x7f\x81\x8d\x9d]", raw.replace(b"\r\n", b"")),
              "no control character in the log")
        check(sum(b"forfalsket" in l for l in lines) == len(forged), "each forged text stays inside its own line")

        # A request makes no folder of its own in the depot.
        check(not os.path.exists(os.path.join(depot, "privdir")), "a request made a private folder")

        # An ini naming a folder without a depot: set-up reports, the page's error follows.
        d.write_ini(b"/nonexistent/depot\r\n")
        out = run(d, "/mobil", "barcode=1")
        check(b"Status: 500" in out and b"Kan ikke \xe5bne databasen" in out,
              "a missing depot gives the clean error page")
        check(b"/nonexistent" not in out,
              f"the error page names no path of the server, got {out[:400]!r}")

        # An ini typed on the server, with LF line ends, names the same depot.
        d.write_ini(depot.encode() + b"\n1500\n")
        out = run(d, "/rfidcheck", "rfid=0123456789")
        check(b"Status: 200" in out and b"ikke udl\xe5nt" in out, f"an LF ini names the depot, got {out[:300]!r}")

        # An ini that cannot be read: the page names the file, opens no table, shows no depot name.
        os.remove(os.path.join(site, "web_muno.ini"))
        os.makedirs(os.path.join(site, "web_muno.ini"))
        for path in ("/mobil", "/bestilling", ""):
            out = run(d, path, "barcode=1")
            check(b"Status: 200" in out and b"web_muno.ini" in out and b"kan ikke l\xe6ses" in out
                  and depot.encode() not in out and b"Databasen" not in out,
                  f"an unreadable ini is named on {path or '/'}, got {out[:300]!r}")
        check(not os.path.exists(os.path.join(depot, "privdir")), "a failed set-up made a private folder")

    # The background picture comes from the maker's picture host when it is set, and a
    # dead host costs at most its short timeout.
    with tempfile.TemporaryDirectory() as tmp:
        d = harness.Depot(tmp, "INSERT INTO webparam (billede, farve, startfarve) VALUES ('skole', 'C0C0C0', 'FF')",
                          ini=False)
        site, host = d.site, os.path.join(tmp, "host")
        os.makedirs(os.path.join(site, "web_muno_images"))
        os.makedirs(os.path.join(host, "web_muno_images"))
        picture = b"\xff\xd8 a picture"
        with open(os.path.join(host, "web_muno_images", "skole.jpg"), "wb") as f:
            f.write(picture)
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *a):
                pass
        handler = functools.partial(Quiet, directory=host)
        with harness.http_server(handler) as server:
            run(d, "", extra={"WEBMUNO_MAKER_HOST": server.host})
        fetched = os.path.join(site, "web_muno_images", "skole.jpg")
        check(os.path.exists(fetched) and open(fetched, "rb").read() == picture, "the picture is fetched once")
        os.remove(fetched)
        # A host that takes the connection and never answers: the fetch gives up at its
        # 2 s limit, so the page comes well before 6 s even on a loaded machine.
        silent = harness.silent_listener(4)
        try:
            try:
                r = d.run("", extra={"WEBMUNO_MAKER_HOST": "127.0.0.1:%d" % silent.getsockname()[1]},
                          timeout=30)
            except subprocess.TimeoutExpired:
                r = harness.Response(None, b"", "", 30.0)
            silent.setblocking(False)
            try:
                silent.accept()[0].close()
                connected = True
            except BlockingIOError:
                connected = False
        finally:
            silent.close()
        check(connected, "the fetch reached the silent picture host")
        check(b"Status: 200" in r.out, f"the page answers after a silent picture host, got {r.out[:300]!r}")
        check(r.elapsed < 6, f"a silent picture host holds the page at most its time limit, took {r.elapsed:.1f} s")
        check(not os.listdir(os.path.join(site, "web_muno_images")), "nothing is left of a failed fetch")
        run(d, "")
        check(not os.listdir(os.path.join(site, "web_muno_images")), "no host set: nothing is fetched")
        # The portal's status poll shows no picture and fetches none.
        with harness.http_server(handler) as server:
            run(d, "/status", extra={"WEBMUNO_MAKER_HOST": server.host})
        check(not os.listdir(os.path.join(site, "web_muno_images")), "the status poll fetched the picture")

    harness.report(failures, "frame e2e: all checks pass")


if __name__ == "__main__":
    main()
