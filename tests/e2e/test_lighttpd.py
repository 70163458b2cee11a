#!/usr/bin/python3
"""Requests through lighttpd: the demo site laid out by `webmuno serve --config-only`,
served on a free loopback port, asked with curl; again with the program persistent
(`webmuno serve --fastcgi`: lighttpd's mod_fastcgi), whose processes end with the server.

For every request the same CGI environment is also given to web_muno.cgi directly, and
the server's answer must carry the program's status code, Content-Length and the very same
body bytes, and the program's content type with the charset that the server adds to HTML
(the program names none, and browsers guess wrong on short pages). Besides: "/" redirects to the program, every picture a page links to is served,
a GET form's Windows-1252 bytes (%F8) are accepted, and an order posted through the
server is stored.
"""
import os
import re
import shutil
import signal
import socket
import sqlite3
import subprocess
import sys
import tempfile
import time
import urllib.parse

import harness

SCRIPT = "/cgi-bin/web_muno.cgi"
FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
        print("FAIL:", what)
    return condition


def wait_for_port(port, proc, seconds=10):
    end = time.time() + seconds
    while time.time() < end:
        if proc.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.2):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def split_http(raw):
    """curl -i output -> (status code, {lower-case name: value}, body bytes)."""
    head, _, body = raw.partition(b"\r\n\r\n")
    lines = head.split(b"\r\n")
    status = int(lines[0].split()[1])
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(b":")
        headers[name.strip().lower().decode()] = value.strip().decode("latin-1")
    return status, headers, body


LIGHTTPD = "/usr/sbin/lighttpd"


def running_programs(program):
    """The pids of processes running this program file."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink("/proc/%s/exe" % pid) == program:
                found.append(int(pid))
        except OSError:
            pass
    return found


def lay_out(args, depot, port, fastcgi=False):
    """`webmuno serve --config-only`: the demo depot, the site and its configuration."""
    out = subprocess.run([args.tool, "serve", "--config-only", "--port", str(port), "--cgi", args.cgi, depot] +
                         (["--fastcgi"] if fastcgi else []), capture_output=True, check=True, text=True)
    return out.stdout.strip().splitlines()[-1]


def readme_config(depot, port, tmp):
    """The README's lighttpd snippet with the demo's folders in place of /srv/webmuno, on
    top of the lines every lighttpd configuration has (address, logs)."""
    readme = open(os.path.join(os.path.dirname(__file__), "..", "..", "README.md"), encoding="utf-8").read()
    snippet = readme.split("### lighttpd", 1)[1].split("```", 2)[1]
    snippet = snippet.replace("/srv/webmuno/site", os.path.join(depot, "site")).replace("/srv/webmuno/depot", depot)
    log = os.path.join(tmp, "readme-log")
    os.makedirs(log, exist_ok=True)
    base = ('server.bind = "127.0.0.1"\nserver.port = %d\nserver.errorlog = "%s/error.log"\n'
            'server.breakagelog = "%s/cgi-stderr.log"\nserver.pid-file = "%s/lighttpd.pid"\n' % (port, log, log, log))
    config = os.path.join(tmp, "readme-lighttpd.conf")
    with open(config, "w", encoding="utf-8") as f:
        f.write(base + snippet)
    return config


def readme_fastcgi_config(depot, port, tmp):
    """The README's lighttpd snippet turned persistent as the README's FastCGI section says:
    mod_fastcgi for mod_cgi, its fastcgi.server block for the cgi.assign line."""
    config = readme_config(depot, port, tmp)
    readme = open(os.path.join(os.path.dirname(__file__), "..", "..", "README.md"), encoding="utf-8").read()
    block = readme.split("### The persistent mode (FastCGI)", 1)[1].split("```", 2)[1]
    block = block.replace("/srv/webmuno/site", os.path.join(depot, "site")).replace(
        "/run/lighttpd/webmuno.socket", os.path.join(tmp, "readme-log", "webmuno.socket"))
    text = open(config, encoding="utf-8").read()
    check('"mod_cgi"' in text and "cgi.assign" in text, "README: the lighttpd snippet has no mod_cgi to replace")
    text = re.sub(r"(?m)^.*cgi\.assign.*$", lambda _: block, text.replace('"mod_cgi"', '"mod_fastcgi"'))
    with open(config, "w", encoding="utf-8") as f:
        f.write(text)
    return config


class Site:
    def __init__(self, depot, port, config):
        self.port = port
        self.depot = depot
        self.cgi_bin = os.path.join(self.depot, "site", "cgi-bin")
        self.server = subprocess.Popen([LIGHTTPD, "-D", "-f", config])
        if not wait_for_port(self.port, self.server):
            raise SystemExit("lighttpd did not start with " + config)

    def stop(self):
        self.server.send_signal(signal.SIGTERM)
        self.server.wait(timeout=10)
        # A persistent program ends with its server.
        program = os.path.realpath(os.path.join(self.cgi_bin, "web_muno.cgi"))
        deadline = time.time() + 10
        while running_programs(program) and time.time() < deadline:
            time.sleep(0.05)
        check(not running_programs(program), "the program outlives lighttpd")

    def curl(self, url_path, body=None):
        cmd = ["curl", "-s", "-i", "--raw", "--http1.1", "-H", "Expect:", "http://127.0.0.1:%d%s" % (self.port, url_path)]
        if body is not None:
            cmd[1:1] = ["--data-binary", "@-", "-H", "Content-Type: application/x-www-form-urlencoded"]
        return split_http(subprocess.run(cmd, input=body or b"", capture_output=True, check=True).stdout)

    def direct(self, path_info, query="", body=None):
        """Runs the program the way lighttpd does: its folder as working directory, only
        the CGI variables and WINMUNO_PATH in the environment."""
        env = {"GATEWAY_INTERFACE": "CGI/1.1", "SERVER_PROTOCOL": "HTTP/1.1", "SERVER_SOFTWARE": "lighttpd",
               "SERVER_NAME": "127.0.0.1", "SERVER_PORT": str(self.port), "REMOTE_ADDR": "127.0.0.1",
               "HTTP_HOST": "127.0.0.1:%d" % self.port, "REQUEST_METHOD": "POST" if body is not None else "GET",
               "SCRIPT_NAME": SCRIPT, "PATH_INFO": urllib.parse.unquote(path_info), "QUERY_STRING": query,
               "WINMUNO_PATH": os.path.abspath(self.depot)}
        if body is not None:
            env["CONTENT_TYPE"] = "application/x-www-form-urlencoded"
            env["CONTENT_LENGTH"] = str(len(body))
        out = subprocess.run([os.path.join(self.cgi_bin, "web_muno.cgi")], cwd=self.cgi_bin, env=env,
                             input=body or b"", capture_output=True, check=True).stdout
        return harness.split_cgi(out)

    def request(self, name, path_info, query="", body=None):
        """One request through the server, compared with the program run directly."""
        url = SCRIPT + path_info + ("?" + query if query else "")
        got = self.curl(url, body)
        want = self.direct(path_info, query, body)
        check(got[0] == want[0], "%s: status %d through the server, %d from the program" % (name, got[0], want[0]))
        # The program's HTML names no charset; the server adds it (the pictures keep theirs).
        check(want[1].get("content-type") in ("text/html", "image/jpg"),
              "%s: the program's content type is %r" % (name, want[1].get("content-type")))
        served = want[1].get("content-type")
        if served == "text/html":
            served += "; charset=windows-1252"
        check(got[1].get("content-type") == served,
              "%s: content type %r through the server, the program said %r" % (name, got[1].get("content-type"),
                                                                                want[1].get("content-type")))
        check(got[2] == want[2], "%s: the body differs from the program's (%d and %d bytes)"
              % (name, len(got[2]), len(want[2])))
        if "content-length" in want[1]:
            check(got[1].get("content-length") == want[1]["content-length"],
                  "%s: Content-Length %r, the program said %r" % (name, got[1].get("content-length"),
                                                                  want[1]["content-length"]))
        return got


def linked_pictures(body):
    """The picture URLs a page refers to: img/input src and the style block's url()."""
    text = body.decode("cp1252", "replace")
    urls = re.findall(r'src="([^"]+)"', text, re.I) + re.findall(r'url\(([^)]+)\)', text, re.I)
    return sorted({u for u in urls if not u.startswith("http")})


def check_pictures(site, name, body):
    for url in linked_pictures(body):
        status, headers, data = site.curl(urllib.parse.quote(url))
        check(status == 200 and headers.get("content-type", "").startswith("image/") and len(data) > 0,
              "%s: the picture %s is not served (status %d)" % (name, url, status))


def depot_facts(depot):
    con = sqlite3.connect(os.path.join(depot, "depot.sqlite"))
    teacher, password, team = con.execute(
        "select l.laerer, l.kode, h.hold from lptabel l join holdlaer h on upper(h.laerer) = upper(l.laerer) "
        "join holdfuld f on f.hold = h.hold where l.kode is not null order by l.laerer, h.hold limit 1").fetchone()
    book = con.execute("select bognummer from bog2 where bognummer not in "
                       "(select bognummer from webbestil where holdnavn = ?) order by bognummer limit 1",
                       (team,)).fetchone()[0]
    surname = con.execute("select efternavn from elev2 where efternavn is not null order by elevnr limit 1").fetchone()[0]
    con.close()
    return teacher, password, team, book, surname


def form(fields):
    return urllib.parse.urlencode(fields, encoding="cp1252").encode()


def check_settings_hidden(site, name):
    """web_muno.ini and smtp.ini (the mail password) are never served, however the URL ends."""
    smtp = os.path.join(site.cgi_bin, "smtp.ini")
    with open(smtp, "w") as f:
        f.write("127.0.0.1\r\nuser\r\nhemmelig-adgangskode\r\n")
    try:
        for url in ("/cgi-bin/web_muno.ini", "/cgi-bin/smtp.ini", "/cgi-bin/smtp.ini/", "/cgi-bin/web_muno.ini/",
                    "/cgi-bin/smtp%2eini", "/cgi-bin/smtp.ini/x", "/cgi-bin//smtp.ini", "/cgi-bin/./smtp.ini",
                    "/cgi-bin/SMTP.INI", "/cgi-bin/smtp.ini?x=1"):
            status, _, body = site.curl(url)
            check(status in (403, 404) and b"hemmelig" not in body and site.depot.encode() not in body,
                  "%s: %s is served (status %d)" % (name, url, status))
    finally:
        os.remove(smtp)


def check_served_site(site):
    """The demo's pages through the server, each compared with the program's own answer."""
    teacher, password, team, book, surname = depot_facts(site.depot)

    # "/" leads to the program; the start page and every picture it shows.
    status, headers, _ = site.curl("/")
    check(status in (301, 302) and headers.get("location") == SCRIPT, "/ does not redirect to " + SCRIPT)
    _, _, start = site.request("start page", "")
    check(b"aktive funktioner" in start, "the start page lacks its heading")
    check(b"web_muno_images/knap_bestilling.jpg" in start, "the start page lacks the order button")
    check_pictures(site, "start page", start)
    check_settings_hidden(site, "serve")

    # The portal status: fixed XML with one Windows-1252 byte for "ø".
    _, headers, body = site.request("/status", "/status")
    check(b"foresp\xf8rgsler" in body, "/status lacks its Windows-1252 text")

    # A student lookup by surname, as the old start page's form posts it.
    _, _, found = site.request("student search", "/search", "Alle",
                               form([("Elevnr", ""), ("CPRtekst", ""), ("Efternavn", surname)]))
    check(b"Valgte elever" in found and b"/record?" in found, "/search finds no student for " + surname)
    # A GET form of a Windows-1252 page sends %F8: the server must pass it on, not answer 400.
    status, _, _ = site.request("Windows-1252 query", "/status", "s%F8g")
    check(status == 200, "a query with the byte %F8 is refused by the server")
    # An uncaught error: the program's status 500 passes through.
    status, _, _ = site.request("error page", "/search", "",
                                form([("Elevnr", "abc"), ("CPRtekst", ""), ("Efternavn", "")]))
    check(status == 500, "a student number that is no number gives status %d, not 500" % status)

    # The order page: the teacher orders a title for a team through the server.
    order = [("Laerer", teacher), ("password", password), ("masterpassword", ""), ("Hold", team),
             ("titel", ""), ("valgt", "%d : (x" % book), ("Kommentar", "via lighttpd"), ("datobestil", ""),
             ("opret", "Bestil nu")]
    _, _, page = site.curl(SCRIPT + "/bestilling", form(order))
    check(b"Bestilling af bog til et hold" in page, "/bestilling does not show the order page")
    check(b"Oversigt over de bestillinger" in page and b"via lighttpd" in page,
          "the order posted through the server is not in the overview")
    check_pictures(site, "order page", page)
    con = sqlite3.connect(os.path.join(site.depot, "depot.sqlite"))
    stored = con.execute("select count(*) from webbestil where laerer = ? and holdnavn = ? and bognummer = ?",
                         (teacher, team, book)).fetchone()[0]
    loan = con.execute("select count(*) from hold2win where holdnr = ? and bognummer = ? and status = 'BS'",
                       (team, book)).fetchone()[0]
    con.close()
    check(stored == 1 and loan == 1, "the order is not stored once (webbestil %d, hold2win %d)" % (stored, loan))
    # The same post again, through the server and directly: nothing more is written and
    # both answers are the same page.
    site.request("order page", "/bestilling", "", form(order))


def check_readme_site(site):
    """The README's deployment snippet for lighttpd serves the same site."""
    status, headers, _ = site.curl("/")
    check(status in (301, 302) and headers.get("location") == SCRIPT, "README: / does not redirect to " + SCRIPT)
    _, _, start = site.request("README: start page", "")
    check_pictures(site, "README: start page", start)
    site.request("README: /status", "/status")
    check(site.request("README: Windows-1252 query", "/status", "s%F8g")[0] == 200,
          "README: a query with the byte %F8 is refused")
    check_settings_hidden(site, "README")


def check_interactive_serve(args, depot, tmp):
    """`webmuno serve` in the foreground: it serves, and Ctrl-C stops it and its server."""
    port = harness.free_port()
    out_path = os.path.join(tmp, "serve.out")
    with open(out_path, "wb") as out:
        proc = subprocess.Popen([args.tool, "serve", "--port", str(port), "--cgi", args.cgi, depot], stdout=out,
                                stderr=subprocess.STDOUT)
    if not check(wait_for_port(port, proc), "webmuno serve does not serve on port %d" % port):
        proc.kill()
        return
    status = subprocess.run(["curl", "-s", "-o", "/dev/null", "-w", "%{http_code}",
                             "http://127.0.0.1:%d%s/status" % (port, SCRIPT)], capture_output=True, text=True).stdout
    check(status == "200", "/status through webmuno serve answers " + status)
    printed = open(out_path, encoding="utf-8", errors="replace").read()
    check("http://127.0.0.1:%d/" % port in printed and "khj123" in printed,
          "webmuno serve does not print the address and the teachers' logins")
    proc.send_signal(signal.SIGINT)
    try:
        rc = proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        rc = None
    check(rc == 0, "webmuno serve ends with %r after Ctrl-C" % rc)
    with socket.socket() as s:
        check(s.connect_ex(("127.0.0.1", port)) != 0, "lighttpd still listens after Ctrl-C")


def main():
    args = harness.parse_args()
    if not os.path.exists(LIGHTTPD):
        raise SystemExit("lighttpd is not installed (scripts/setup.sh installs it)")
    tmp = tempfile.mkdtemp(prefix="webmuno-lighttpd-")
    depot = os.path.join(tmp, "demo")
    # The site `webmuno serve` lays out, then the README's configuration of it.
    for configure, check_site, persistent in (
            (lambda port: lay_out(args, depot, port), check_served_site, False),
            (lambda port: lay_out(args, depot, port, fastcgi=True), check_served_site, True),
            (lambda port: readme_config(depot, port, tmp), check_readme_site, False),
            (lambda port: readme_fastcgi_config(depot, port, tmp), check_readme_site, True)):
        port = harness.free_port()
        site = Site(depot, port, configure(port))
        try:
            check_site(site)
            program = os.path.realpath(os.path.join(site.cgi_bin, "web_muno.cgi"))
            check(bool(running_programs(program)) == persistent,
                  "the program %s between requests" % ("does not stay" if persistent else "stays"))
        finally:
            site.stop()
    check_interactive_serve(args, depot, tmp)
    if FAILURES:
        print("%d failure(s); the site is kept in %s" % (len(FAILURES), tmp))
        sys.exit(1)
    shutil.rmtree(tmp, ignore_errors=True)
    print("lighttpd: all requests passed")


if __name__ == "__main__":
    main()
