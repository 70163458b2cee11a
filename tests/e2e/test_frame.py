#!/usr/bin/python3
"""The request frame through the real binary: the diagnostic log is appended only when
the depot keeps one, and each request's private folder is made and removed again."""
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
        lines = open(log, encoding="utf-8").read().splitlines()
        messages = [l.split(",", 2)[2] for l in lines]
        check(messages == ["Inde i rfidcheck", "Fundet rfid=0123456789", "Inden åben query", "Efter åben Query", ""],
              f"log messages in order, got {messages}")
        check(all(re.match(r"\d\d-\d\d-\d{4},\d\d:\d\d:\d\d,", l) for l in lines), "log lines start with date,time")

        # The private folder of each request is removed; the shared outer folder stays.
        privdir = os.path.join(depot, "privdir")
        check(os.path.isdir(privdir), "outer private folder exists")
        check(os.listdir(privdir) == [], f"request folders removed, left: {os.listdir(privdir)}")

        # An ini naming a folder without a depot: set-up reports, the page's error follows.
        d.write_ini(b"/nonexistent/depot\r\n")
        out = run(d, "/mobil", "barcode=1")
        check(b"Status: 500" in out and b"Kan ikke \xe5bne databasen /nonexistent/depot" in out,
              "a missing depot gives the clean error page")

        # An ini that cannot be read names no depot at all: every table access fails cleanly.
        os.remove(os.path.join(site, "web_muno.ini"))
        os.makedirs(os.path.join(site, "web_muno.ini"))
        out = run(d, "/mobil", "barcode=1")
        check(b"Status: 500" in out and b"Databasen &#39;pis og lort&#39; findes ikke" in out,
              f"an unreadable ini gives the clean error page, got {out[:300]!r}")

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
            run(d, "/status", extra={"WEBMUNO_MAKER_HOST": server.host})
        fetched = os.path.join(site, "web_muno_images", "skole.jpg")
        check(os.path.exists(fetched) and open(fetched, "rb").read() == picture, "the picture is fetched once")
        os.remove(fetched)
        # A host that takes the connection and never answers: the fetch gives up at its
        # 2 s limit, so the page comes well before 6 s even on a loaded machine.
        silent = harness.silent_listener(4)
        try:
            try:
                r = d.run("/status", extra={"WEBMUNO_MAKER_HOST": "127.0.0.1:%d" % silent.getsockname()[1]},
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
        check(b"<status>ok</status>" in r.out, f"the page answers after a silent picture host, got {r.out[:300]!r}")
        check(r.elapsed < 6, f"a silent picture host holds the page at most its time limit, took {r.elapsed:.1f} s")
        check(not os.listdir(os.path.join(site, "web_muno_images")), "nothing is left of a failed fetch")
        run(d, "/status")
        check(not os.listdir(os.path.join(site, "web_muno_images")), "no host set: nothing is fetched")

    harness.report(failures, "frame e2e: all checks pass")


if __name__ == "__main__":
    main()
