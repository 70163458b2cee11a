#!/usr/bin/python3
"""The request frame through the real binary: the diagnostic log is appended only when
the depot keeps one, and each request's private folder is made and removed again."""
import argparse
import functools
import http.server
import os
import sqlite3
import threading
import time
import re
import subprocess
import sys
import tempfile


def run(cgi, site, depot, path, query="", extra=None):
    env = dict(extra or {})
    env.update({"PATH": "/usr/bin:/bin", "SERVER_PROTOCOL": "HTTP/1.1", "REQUEST_METHOD": "GET",
           "SCRIPT_NAME": "/cgi-bin/web_muno.cgi", "PATH_INFO": path, "QUERY_STRING": query,
           "WINMUNO_PATH": depot})
    return subprocess.run([cgi], env=env, cwd=site, capture_output=True, timeout=30).stdout


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cgi", required=True)
    ap.add_argument("--tool", required=True)
    args = ap.parse_args()
    args.cgi, args.tool = os.path.abspath(args.cgi), os.path.abspath(args.tool)
    failures = []

    def check(cond, what):
        if not cond:
            failures.append(what)

    with tempfile.TemporaryDirectory() as tmp:
        depot, site = os.path.join(tmp, "depot"), os.path.join(tmp, "site")
        os.makedirs(site)
        subprocess.run([args.tool, "init", depot], check=True, stdout=subprocess.DEVNULL)
        # No ini: the alias "winmuno" names the depot through WINMUNO_PATH.
        log = os.path.join(depot, "log_web.txt")
        run(args.cgi, site, depot, "/rfidcheck", "rfid=0123456789")
        check(not os.path.exists(log), "the log file is never created by the program")

        open(log, "w").close()
        out = run(args.cgi, site, depot, "/rfidcheck", "rfid=0123456789")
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
        with open(os.path.join(site, "web_muno.ini"), "wb") as f:
            f.write(b"/nonexistent/depot\r\n")
        out = run(args.cgi, site, depot, "/mobil", "barcode=1")
        check(b"Status: 500" in out and b"Kan ikke \xe5bne databasen /nonexistent/depot" in out,
              "a missing depot gives the clean error page")

        # An ini that cannot be read names no depot at all: every table access fails cleanly.
        os.remove(os.path.join(site, "web_muno.ini"))
        os.makedirs(os.path.join(site, "web_muno.ini"))
        out = run(args.cgi, site, depot, "/mobil", "barcode=1")
        check(b"Status: 500" in out and b"Databasen &#39;pis og lort&#39; findes ikke" in out,
              f"an unreadable ini gives the clean error page, got {out[:300]!r}")

    # The background picture comes from the maker's picture host when it is set, and a
    # dead host costs at most its short timeout.
    with tempfile.TemporaryDirectory() as tmp:
        depot, site, host = (os.path.join(tmp, d) for d in ("depot", "site", "host"))
        os.makedirs(os.path.join(site, "web_muno_images"))
        os.makedirs(os.path.join(host, "web_muno_images"))
        picture = b"\xff\xd8 a picture"
        with open(os.path.join(host, "web_muno_images", "skole.jpg"), "wb") as f:
            f.write(picture)
        subprocess.run([args.tool, "init", depot], check=True, stdout=subprocess.DEVNULL)
        con = sqlite3.connect(os.path.join(depot, "depot.sqlite"))
        con.execute("INSERT INTO webparam (billede, farve, startfarve) VALUES ('skole', 'C0C0C0', 'FF')")
        con.commit()
        con.close()
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *a):
                pass
        handler = functools.partial(Quiet, directory=host)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        run(args.cgi, site, depot, "/status", extra={"WEBMUNO_MAKER_HOST": f"127.0.0.1:{server.server_port}"})
        server.shutdown()
        fetched = os.path.join(site, "web_muno_images", "skole.jpg")
        check(os.path.exists(fetched) and open(fetched, "rb").read() == picture, "the picture is fetched once")
        os.remove(fetched)
        start = time.monotonic()
        out = run(args.cgi, site, depot, "/status", extra={"WEBMUNO_MAKER_HOST": "10.255.255.1"})
        check(time.monotonic() - start < 5 and b"<status>ok</status>" in out, "a dead picture host does not hold the page")
        check(not os.listdir(os.path.join(site, "web_muno_images")), "nothing is left of a failed fetch")
        run(args.cgi, site, depot, "/status")
        check(not os.listdir(os.path.join(site, "web_muno_images")), "no host set: nothing is fetched")

    if failures:
        print("FAILED:\n  " + "\n  ".join(failures))
        sys.exit(1)
    print("frame e2e: all checks pass")


if __name__ == "__main__":
    main()
