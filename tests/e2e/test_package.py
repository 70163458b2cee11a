#!/usr/bin/python3
"""The Debian package as a school installs it: built by scripts/package.sh, checked by
lintian, installed with apt, enabled on Debian's stock lighttpd (lighty-enable-mod) and
Apache (a2enmod, a2enconf), each run as www-data on a free loopback port, with the program
started per request (lighttpd's mod_cgi, Apache's mod_cgid) and persistent (FastCGI:
lighttpd's mod_fastcgi, Apache's mod_fcgid); on every one of the four the same requests
must give the status, type and body bytes of the program run directly; then updated
(the depot kept and brought up to date) and removed. Besides, the README's Apache snippet
for a site laid out by hand serves the demo and hides the settings files.

The servers run in private mount namespaces over copies of /etc/lighttpd and /etc/apache2,
so the machine's own configuration and port 80 are left alone. Needs root (as CI runs);
the package, /var/lib/webmuno and the servers are removed again even when a check fails."""
import fcntl
import glob
import lzma
import os
import pwd
import re
import shutil
import signal
import sqlite3
import stat
import subprocess
import sys
import tempfile
import time
import urllib.parse

import harness
from test_lighttpd import linked_pictures, split_http, wait_for_port

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
VAR = "/var/lib/webmuno"
DEPOT, SITE = VAR + "/depot", VAR + "/site"
SCRIPT = "/webmuno/web_muno.cgi"
APT = ["apt-get", "-y", "-q", "-o", "DPkg::Lock::Timeout=300"]
FAILURES = []


def check(condition, what):
    if not condition:
        FAILURES.append(what)
    return condition


def run(cmd, **kw):
    r = subprocess.run(cmd, capture_output=True, text=True, **kw)
    if r.returncode != 0:
        raise SystemExit("%s failed (%d):\n%s%s" % (" ".join(cmd), r.returncode, r.stdout[-3000:], r.stderr[-3000:]))
    return r.stdout


def apt_env():
    return dict(os.environ, DEBIAN_FRONTEND="noninteractive")


def owner_mode(path):
    st = os.stat(path)
    return pwd.getpwuid(st.st_uid).pw_name, stat.S_IMODE(st.st_mode)


def depot_sql(sql, args=()):
    con = sqlite3.connect("file:%s/depot.sqlite?mode=ro" % DEPOT, uri=True)
    try:
        return con.execute(sql, args).fetchall()
    finally:
        con.close()


# ---------------------------------------------------------------- the servers

class Server:
    """A web server started in its own mount namespace over a private copy of its /etc
    folder (and state folders), with the package's configuration enabled by Debian's tools."""

    def __init__(self, name, tmp, port, binds, enable, start):
        self.name, self.port = name, port
        script = "set -e\n"
        for real, copy in binds:
            script += "mount --bind %s %s\n" % (copy, real)
        script += enable + "\nexec " + start
        self.log = open(os.path.join(tmp, name + ".out"), "w")
        self.proc = subprocess.Popen(["unshare", "--mount", "--propagation", "private", "sh", "-c", script],
                                     stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True)
        if not wait_for_port(port, self.proc, 20):
            self.stop()
            raise SystemExit("%s did not start:\n%s" % (name, open(self.log.name).read()[-3000:]))

    def stop(self):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGTERM)
            try:
                self.proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                os.killpg(self.proc.pid, signal.SIGKILL)
                self.proc.wait()
        self.log.close()

    def curl(self, url_path, body=None):
        cmd = ["curl", "-s", "-i", "--http1.1", "--path-as-is", "-H", "Expect:",
               "http://127.0.0.1:%d%s" % (self.port, url_path)]
        if body is not None:
            cmd[1:1] = ["--data-binary", "@-", "-H", "Content-Type: application/x-www-form-urlencoded"]
        out = subprocess.run(cmd, input=body or b"", capture_output=True, check=True, timeout=60).stdout
        return split_http(out)


def copy_with_owners(src, dst):
    """A copy of a state folder whose files keep their owners (mod_fcgid's socket folder
    belongs to www-data)."""
    shutil.copytree(src, dst, symlinks=True)
    for folder, dirs, files in os.walk(src):
        for n in [""] + dirs + files:
            st = os.lstat(os.path.join(folder, n))
            os.lchown(os.path.join(dst, os.path.relpath(os.path.join(folder, n), src)), st.st_uid, st.st_gid)


def lighttpd(tmp, mod="webmuno", name="lighttpd"):
    port = harness.free_port()
    etc = os.path.join(tmp, "etc-" + name)
    shutil.copytree("/etc/lighttpd", etc, symlinks=True)
    logs = os.path.join(tmp, name + "-log")
    os.makedirs(logs)
    shutil.chown(logs, "www-data", "www-data")
    conf = open(os.path.join(etc, "lighttpd.conf")).read()
    # The stock file with a loopback address, its own port, pid file and log; nothing else changed.
    conf = re.sub(r"(?m)^server\.port\s*=.*$", 'server.port = %d\nserver.bind = "127.0.0.1"' % port, conf)
    conf = re.sub(r"(?m)^server\.pid-file\s*=.*$", 'server.pid-file = "%s/lighttpd.pid"' % logs, conf)
    conf = re.sub(r"(?m)^server\.errorlog\s*=.*$", 'server.errorlog = "%s/error.log"' % logs, conf)
    conf = re.sub(r"(?m)^include_shell \"/usr/share/lighttpd/use-ipv6.pl.*$", "", conf)
    open(os.path.join(etc, "lighttpd.conf"), "w").write(conf)
    # The FastCGI socket's folder as Debian's lighttpd service makes it, private to the server.
    run_dir = os.path.join(tmp, name + "-run")
    os.makedirs(run_dir)
    shutil.chown(run_dir, "www-data", "www-data")
    os.makedirs("/run/lighttpd", exist_ok=True)
    return Server(name, tmp, port, [("/etc/lighttpd", etc), ("/run/lighttpd", run_dir)],
                  "lighty-enable-mod %s >/dev/null\nlighttpd -tt -f /etc/lighttpd/lighttpd.conf" % mod,
                  "lighttpd -D -f /etc/lighttpd/lighttpd.conf")


def lighttpd_fastcgi(tmp):
    return lighttpd(tmp, "webmuno-fastcgi", "lighttpd-fastcgi")


def apache_fcgid(tmp):
    return apache(tmp, "a2enmod -q fcgid >/dev/null\na2enconf -q webmuno-fcgid >/dev/null", name="apache2-fcgid")


def apache(tmp, enable="a2enmod -q cgid >/dev/null\na2enconf -q webmuno >/dev/null", name="apache2", site_conf=None):
    port = harness.free_port()
    etc, state = os.path.join(tmp, "etc-" + name), os.path.join(tmp, "var-lib-" + name)
    shutil.copytree("/etc/apache2", etc, symlinks=True)
    copy_with_owners("/var/lib/apache2", state)
    run_dir = os.path.join(tmp, name + "-run")
    os.makedirs(os.path.join(run_dir, "log"))
    os.makedirs(os.path.join(run_dir, "lock"))
    with open(os.path.join(etc, "envvars"), "a") as f:
        f.write("export APACHE_RUN_DIR=%s\nexport APACHE_PID_FILE=%s/apache2.pid\nexport APACHE_LOCK_DIR=%s/lock\n"
                "export APACHE_LOG_DIR=%s/log\n" % (run_dir, run_dir, run_dir, run_dir))
    open(os.path.join(etc, "ports.conf"), "w").write("Listen 127.0.0.1:%d\n" % port)
    site = os.path.join(etc, "sites-available", "000-default.conf")
    open(site, "w").write(open(site).read().replace("<VirtualHost *:80>", "<VirtualHost *:%d>" % port))
    if site_conf:
        open(os.path.join(etc, "sites-available", "webmuno-hand.conf"), "w").write(
            "<VirtualHost *:%d>\n%s</VirtualHost>\n" % (port, site_conf))
    return Server(name, tmp, port, [("/etc/apache2", etc), ("/var/lib/apache2", state)],
                  enable + "\n. /etc/apache2/envvars\napache2ctl configtest",
                  "apache2 -DFOREGROUND")


def check_settings_hidden(server, urls, cgi_bin, depot):
    """The settings files and the depot are never served, however asked for."""
    with open(os.path.join(cgi_bin, "smtp.ini"), "w") as f:
        f.write("127.0.0.1\r\nuser\r\nhemmelig-adgangskode\r\n")
    try:
        for url in urls:
            status, _, body = server.curl(url)
            check(status in (400, 403, 404) and b"hemmelig" not in body and b"SQLite format" not in body
                  and depot.encode() not in body, "%s: %s is served (%d)" % (server.name, url, status))
    finally:
        os.remove(os.path.join(cgi_bin, "smtp.ini"))


def settings_urls(folder):
    """Ways of asking for the settings files in the program's folder, as /webmuno/ or /cgi-bin/."""
    return [folder + p for p in ("web_muno.ini", "smtp.ini", "smtp.ini/", "web_muno.ini/", "smtp%2eini",
                                 "smtp.ini/x", "/smtp.ini", "./smtp.ini", "SMTP.INI")]


def apache_by_hand(tmp, fcgid=False):
    """The README's Apache snippet for a site laid out by hand with `webmuno site`, in a
    virtual host of Debian's stock Apache; with fcgid, turned persistent as the README's
    FastCGI section says (mod_fcgid, the handler fcgid-script)."""
    hand = os.path.join(tmp, "hand")
    depot, root = os.path.join(hand, "depot"), os.path.join(hand, "site")
    if not os.path.exists(depot):
        run([harness.TOOL, "demo", depot])
        run([harness.TOOL, "site", depot, root, "--cgi", harness.CGI])
    readme = open(os.path.join(REPO, "README.md"), encoding="utf-8").read()
    snippet = readme.split("### Apache 2.4", 1)[1].split("```", 2)[1]
    snippet = snippet.replace("/srv/webmuno/site", root).replace("/srv/webmuno/depot", depot)
    module = "cgid"
    if fcgid:
        check("AddHandler cgi-script .cgi" in snippet and "fcgid-script" in readme.split(
            "### The persistent mode (FastCGI)", 1)[1], "README: no handler to turn into fcgid-script")
        snippet = snippet.replace("AddHandler cgi-script .cgi", "AddHandler fcgid-script .cgi")
        module = "fcgid"
    server = apache(tmp, "a2enmod -q %s alias env >/dev/null\na2disconf -q serve-cgi-bin >/dev/null\n"
                    "a2dissite -q 000-default >/dev/null\na2ensite -q webmuno-hand >/dev/null" % module,
                    name="apache2-by-hand-" + module, site_conf=snippet)
    try:
        status, headers, _ = server.curl("/")
        check(status == 302 and headers.get("location", "").endswith("/cgi-bin/web_muno.cgi"),
              "README Apache: / does not lead to the program")
        status, headers, start = server.curl("/cgi-bin/web_muno.cgi")
        check(status == 200 and b"knap_bestilling.jpg" in start and "windows-1252" in headers.get("content-type", ""),
              "README Apache: the start page: %d %r" % (status, start[:200]))
        check_pictures(server, "README start page", start)
        check_settings_hidden(server, settings_urls("/cgi-bin/") + ["/../depot/depot.sqlite", "/depot.sqlite"],
                              os.path.join(root, "cgi-bin"), depot)
        running = persistent_programs(os.path.join(root, "cgi-bin", "web_muno.cgi"))
        check(bool(running) == fcgid, "README Apache (%s): %d persistent processes" % (module, len(running)))
    finally:
        server.stop()


# ---------------------------------------------------------------- driving a site

def form(fields):
    return urllib.parse.urlencode(fields, encoding="cp1252").encode()


def action_paths():
    """Every path of the program's action table."""
    source = open(os.path.join(REPO, "src", "frame", "actions.cpp"), encoding="utf-8").read()
    return sorted(set(re.findall(r'\{"\w+", "(/[^"]*)"', source)))


def check_pictures(server, name, body):
    urls = linked_pictures(body)
    for url in urls:
        status, headers, data = server.curl(urllib.parse.quote(url))
        check(status == 200 and headers.get("content-type", "").startswith("image/") and data,
              "%s %s: the picture %s is not served as a picture (%d %s)"
              % (server.name, name, url, status, headers.get("content-type")))
    return urls


def drive(server):
    name = server.name
    teacher, password, team, book, reservable = demo_facts()
    status, headers, _ = server.curl("/")
    check(status in (301, 302) and headers.get("location", "").endswith(SCRIPT), "%s: / leads elsewhere" % name)

    # Every page answers through the server: the program's page or its own error page, HTML
    # with the charset named.
    for path in action_paths():
        status, headers, body = server.curl(SCRIPT + path)
        # The program's own answers: a page, its error page, or no picture of an unnamed student.
        ok = (status == 200 or (status == 500 and b"Internal Application Error" in body)
              or (path == "/image" and status == 404 and b"intet billede" in body))
        check(ok and body, "%s: %s answers %d %r" % (name, path, status, body[:200]))
        if path != "/image" and status == 200:
            check(headers.get("content-type", "").lower().startswith("text/") and
                  "windows-1252" in headers.get("content-type", "").lower(),
                  "%s: %s is sent as %r" % (name, path, headers.get("content-type")))
    status, _, start = server.curl(SCRIPT)
    check(status == 200 and b"knap_bestilling.jpg" in start, "%s: the start page lacks its buttons" % name)
    pictures = check_pictures(server, "start page", start)
    check(any(p.endswith("munologo.jpg") for p in pictures), "%s: the start page shows no logo" % name)
    check(server.curl(SCRIPT + "/status", None)[0] == 200 and server.curl(SCRIPT + "/status?s%F8g")[0] == 200,
          "%s: a query with the byte %%F8 is refused" % name)

    # An order.
    comment = "via " + name
    order = [("Laerer", teacher), ("password", password), ("masterpassword", ""), ("Hold", team), ("titel", ""),
             ("valgt", "%d : (x" % book), ("Kommentar", comment), ("datobestil", ""), ("opret", "Bestil nu")]
    status, _, page = server.curl(SCRIPT + "/bestilling", form(order))
    check(status == 200 and comment.encode() in page, "%s: the order page: %d %r" % (name, status, page[:300]))
    check_pictures(server, "order page", page)
    check(depot_sql("select count(*) from webbestil where holdnavn = ? and bognummer = ? and kommentar = ?",
                    (team, book, comment))[0][0] == 1, "%s: the order is not stored" % name)

    # A reservation.
    before = depot_sql("select count(*) from reservation")[0][0]
    title = depot_sql("select titel from bog2 where bognummer = ?", (reservable,))[0][0]
    status, _, page = server.curl(SCRIPT + "/reserver", form([
        ("Laerer", teacher), ("password", password), ("Hold", team), ("titel", "Bognummer=%d" % reservable),
        ("valgt", "%d : %s" % (reservable, title)), ("resnr", ""), ("udhjem", "ud"), ("uddato", ""),
        ("opret", "Opret ny reservation")]))
    check(status == 200 and depot_sql("select count(*) from reservation")[0][0] == before + 1,
          "%s: the reservation is not stored: %d %r" % (name, status, page[:300]))

    # An individual loan.
    student = depot_sql("select elevnr from elev2 where elevnr not in (select elevnummer from ud2 where bognummer = ?) "
                        "order by elevnr limit 1", (book,))[0][0]
    body = ("Laerer=%s&masterpassword=&password=%s&Slutdato=7+dage&titel=Bognummer%%3D%d&valgt=%d+%%3A+x"
            "&elevnavn=%d&valgt_elev=%d+%%3A+x&opret=Udl%%E5n+bogen+til+eleven"
            % (urllib.parse.quote(teacher, encoding="cp1252"), urllib.parse.quote(password, encoding="cp1252"),
               book, book, student, student)).encode()
    status, _, page = server.curl(SCRIPT + "/Udenkelt", body)
    check(status == 200 and depot_sql("select count(*) from ud2 where elevnummer = ? and bognummer = ?",
                                      (student, book))[0][0] == 1,
          "%s: the individual loan is not stored: %d %r" % (name, status, page[:300]))

    # A signature list: the program makes the occasion's folder as www-data.
    occasion = "retur_" + name
    status, _, page = server.curl(SCRIPT + "/underskriftliste?Hold=%s&Retur=%s&Titel=x" % (
        urllib.parse.quote(team, encoding="cp1252"), occasion))
    folder = os.path.join(SITE, "cgi-bin", "underskrifter", occasion)
    check(status == 200 and b"Underskriftliste" in page and os.path.isdir(folder) and owner_mode(folder)[0] == "www-data",
          "%s: the signature list: %d %r" % (name, status, page[:300]))

    check_settings_hidden(server, settings_urls("/webmuno/") + [
        "/webmuno/../depot/depot.sqlite", "/webmuno/%2e%2e/depot/depot.sqlite", "/depot/depot.sqlite",
        "/webmuno/../../depot/depot.sqlite", "/var/lib/webmuno/depot/depot.sqlite"], SITE + "/cgi-bin", DEPOT)

    # smtp.ini readable by the web server offers SMS; one it cannot read does not.
    smtp = os.path.join(SITE, "cgi-bin", "smtp.ini")
    with open(smtp, "w") as f:
        f.write("127.0.0.1\r\nuser\r\nhemmelig\r\n")
    run(["webmuno", "site", DEPOT, SITE])
    try:
        code = form([("Bognummer", "SMS"), ("Laerer", password)])
        check(b"Opbyg SMS" in server.curl(SCRIPT + "/smsindgang", code)[2], "%s: no SMS with smtp.ini" % name)
        os.chmod(smtp, 0o600)
        status, _, page = server.curl(SCRIPT + "/smsindgang", code)
        check(status == 200 and b"Opbyg SMS" not in page, "%s: SMS offered with an unreadable smtp.ini" % name)
    finally:
        os.remove(smtp)


def direct(server, path, query=None, body=None):
    """The program run directly as www-data in its folder, with the variables the server
    would give it: its raw answer."""
    env = {"PATH": "/usr/bin:/bin", "SERVER_PROTOCOL": "HTTP/1.1", "REQUEST_METHOD": "GET",
           "SCRIPT_NAME": SCRIPT, "PATH_INFO": path, "HTTP_HOST": "127.0.0.1:%d" % server.port,
           "SERVER_PORT": str(server.port), "REMOTE_ADDR": "127.0.0.1", "WINMUNO_PATH": DEPOT}
    if query is not None:
        env["QUERY_STRING"] = query
    if body is not None:
        env.update({"REQUEST_METHOD": "POST", "CONTENT_TYPE": "application/x-www-form-urlencoded",
                    "CONTENT_LENGTH": str(len(body))})
    return subprocess.run(["setpriv", "--reuid", "www-data", "--regid", "www-data", "--clear-groups",
                           SITE + "/cgi-bin/web_muno.cgi"], input=body or b"", env=env, cwd=SITE + "/cgi-bin",
                          capture_output=True, timeout=60).stdout


def compare_with_program(server):
    """The same requests through the server and to the program run directly: the status, the
    type (with the charset the server adds to the HTML pages) and every body byte agree."""
    teacher, password, team, book, _ = demo_facts()
    student = depot_sql("select min(elevnr) from elev2")[0][0]
    view = form([("Laerer", teacher), ("password", password), ("masterpassword", ""), ("Hold", team),
                 ("titel", ""), ("valgt", ""), ("Kommentar", ""), ("datobestil", "")])
    refused = form([("Laerer", teacher), ("password", "forkert"), ("masterpassword", ""), ("Hold", team),
                    ("titel", ""), ("valgt", "%d : (x" % book), ("Kommentar", "nej"), ("datobestil", ""),
                    ("opret", "Bestil nu")])
    requests = [("", None, None), ("/status", None, None), ("/record", "%d&Alle" % student, None),
                ("/search", "Alle", None), ("/direkte", "%25&%25&%25", None), ("/bogoversigt", None, None),
                ("/image", "elevnr=1", None), ("/mobil", None, None), ("/record", "1001&Hjemkaldte", None),
                ("/hvemhar", "Bognummer=%d" % book, None), ("/bestilling", None, view),
                ("/bestilling", None, refused), ("/status", "s%F8g", None)]
    for path, query, body in requests:
        url = SCRIPT + path + ("?" + query if query is not None else "")
        status, headers, got = server.curl(url, body)
        want_status, want_headers, want = harness.split_cgi(direct(server, path, query, body))
        want_type = want_headers.get("content-type", "")
        # The servers name the pages' charset; lighttpd leaves the student pictures' answers
        # (a picture, or a short HTML note that there is none) as the program types them.
        if want_type == "text/html" and not (path == "/image" and server.name.startswith("lighttpd")):
            want_type += "; charset=windows-1252"
        what = "%s %s%s" % (server.name, url, " (POST)" if body else "")
        check(status == want_status, "%s: status %d, the program says %d" % (what, status, want_status))
        check(headers.get("content-type", "").replace(" ", "").lower() == want_type.replace(" ", "").lower(),
              "%s: type %r, the program says %r" % (what, headers.get("content-type"), want_type))
        check(got == want, "%s: the body differs from the program's:\n  %r\n  %r" % (what, got[:300], want[:300]))


def persistent_programs(program=SITE + "/cgi-bin/web_muno.cgi"):
    """The pids and owners of the processes running the program file (the site's)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            if os.readlink("/proc/%s/exe" % pid) == program:
                found.append((int(pid), pwd.getpwuid(os.stat("/proc/" + pid).st_uid).pw_name))
        except OSError:
            pass
    return found


def site_listing():
    listing = set()
    for top in (DEPOT, SITE):
        for folder, dirs, files in os.walk(top):
            listing.update(os.path.join(folder, n) for n in dirs + files)
    return listing


# ---------------------------------------------------------------- the package's life

def build_packages(tmp):
    """Two versions of the package from this build (the second to update to)."""
    build = os.path.dirname(harness.TOOL)
    env = dict(os.environ, BUILD_DIR=build, DIST_DIR=os.path.join(tmp, "dist"))
    debs = []
    for version in ("1.0.0", "1.0.1"):
        debs.append(run(["bash", os.path.join(REPO, "scripts", "package.sh"), "--version", version],
                        env=env).strip().splitlines()[-1])
    return debs


def check_lintian(deb):
    r = subprocess.run(["lintian", "--tag-display-limit", "0", deb], capture_output=True, text=True)
    errors = [l for l in r.stdout.splitlines() if l.startswith("E:")]
    check(not errors, "lintian reports errors:\n  " + "\n  ".join(errors))


def check_installed():
    for path in ("/usr/bin/webmuno", "/usr/lib/webmuno/web_muno.cgi", "/usr/share/webmuno/pictures/munologo.jpg",
                 "/etc/lighttpd/conf-available/50-webmuno.conf", "/etc/apache2/conf-available/webmuno.conf"):
        check(os.path.exists(path), "the package lacks " + path)
    for path, want in ((DEPOT, ("www-data", 0o750)), (DEPOT + "/depot.sqlite", ("www-data", 0o640)),
                       (SITE, ("root", 0o755)), (SITE + "/cgi-bin", ("root", 0o755)),
                       (SITE + "/cgi-bin/web_muno.ini", ("root", 0o644)),
                       (SITE + "/cgi-bin/underskrifter", ("www-data", 0o755)),
                       (SITE + "/cgi-bin/elevbilleder", ("www-data", 0o755)),
                       (SITE + "/cgi-bin/web_muno_images", ("www-data", 0o755)), (SITE + "/info.gif", ("root", 0o644))):
        check(os.path.exists(path) and owner_mode(path) == want,
              "%s is %s, want %s" % (path, owner_mode(path) if os.path.exists(path) else "missing", want))


def school_depot(tmp, source):
    """The school's own depot put in place the way the README says: restore, then `webmuno site`."""
    run(["webmuno", "restore", source, DEPOT, "--force"])
    for old in glob.glob(DEPOT + "/depot-before-restore-*"):
        os.remove(old)
    run(["webmuno", "site", DEPOT, SITE])


def demo_facts():
    teacher, password, team = depot_sql(
        "select l.laerer, l.kode, h.hold from lptabel l join holdlaer h on upper(h.laerer) = upper(l.laerer) "
        "join holdfuld f on f.hold = h.hold where l.kode is not null order by l.laerer, h.hold limit 1")[0]
    book = depot_sql("select bognummer from bog2 where bognummer not in (select bognummer from webbestil where "
                     "holdnavn = ?) order by bognummer limit 1", (team,))[0][0]
    reservable = depot_sql("select bognummer from bog2 where antal > 0 order by bognummer limit 1")[0][0]
    return teacher, password, team, book, reservable


def purge():
    subprocess.run(APT + ["purge", "webmuno"], capture_output=True, env=apt_env())
    shutil.rmtree(VAR, ignore_errors=True)


def main():
    harness.parse_args()
    if os.geteuid() != 0:
        print("skipped: installing the package needs root")
        return
    # The package and /var/lib/webmuno are the machine's: one run at a time, whichever
    # checkout it comes from.
    lock = open("/run/lock/webmuno-package-test.lock", "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    tmp = tempfile.mkdtemp(prefix="webmuno-package-")
    os.chmod(tmp, 0o755)
    debs = build_packages(tmp)
    check_lintian(debs[0])
    apache_by_hand(tmp)
    apache_by_hand(tmp, fcgid=True)
    purge()
    servers = []
    try:
        run(APT + ["install", "--no-install-recommends", debs[0]], env=apt_env())
        check_installed()

        # The demo school as the school's depot, its button pictures beside it.
        run(["webmuno", "demo", os.path.join(tmp, "demo")])
        shutil.copytree(os.path.join(tmp, "demo", "web_muno_images"), DEPOT + "/web_muno_images")
        school_depot(tmp, os.path.join(tmp, "demo", "depot.sqlite"))
        check_installed()
        before = site_listing()
        for start, persistent in ((lighttpd, False), (apache, False), (lighttpd_fastcgi, True),
                                  (apache_fcgid, True)):
            server = start(tmp)
            servers.append(server)
            try:
                compare_with_program(server)
                drive(server)
                running = persistent_programs()
                if persistent:
                    check(running and all(owner == "www-data" for _, owner in running),
                          "%s: the persistent program runs as %s" % (server.name, running))
                else:
                    check(not running, "%s: the program stays running after its requests" % server.name)
            finally:
                server.stop()
            deadline = time.monotonic() + 10
            while persistent_programs() and time.monotonic() < deadline:
                time.sleep(0.1)
            check(not persistent_programs(), "%s: the program outlives the server" % server.name)
        # Nothing is left behind by the requests but the signature lists' folders.
        left = {p for p in site_listing() - before
                if "/underskrifter/retur_" not in p and not re.search(r"depot\.sqlite-(wal|shm)$", p)}
        check(not left, "left behind by the requests: %s" % sorted(left))

        # An update keeps the depot and brings it up to date: an earlier release's depot.
        old = os.path.join(tmp, "v1.sqlite")
        with lzma.open(os.path.join(REPO, "tests", "fixtures", "depots", "v1-unversioned.sqlite.xz")) as f:
            open(old, "wb").write(f.read())
        school_depot(tmp, old)
        orders = depot_sql("select count(*) from webbestil")[0][0]
        check(depot_sql("pragma user_version")[0][0] <= 1, "the earlier depot is already up to date")
        run(APT + ["install", "--no-install-recommends", debs[1]], env=apt_env())
        newest = sqlite3.connect(os.path.join(tmp, "demo", "depot.sqlite")).execute("pragma user_version").fetchone()[0]
        check(depot_sql("pragma user_version")[0][0] == newest, "the update leaves the depot at an old schema")
        check(depot_sql("select count(*) from webbestil")[0][0] == orders, "the update loses orders")
        check_installed()
        check("1.0.1" in run(["dpkg-query", "-W", "-f=${Version}", "webmuno"]), "the update is not installed")

        # Removing: the program and the site's copy go, the depot stays; purging removes the site.
        run(APT + ["remove", "webmuno"], env=apt_env())
        check(not os.path.exists("/usr/bin/webmuno") and not os.path.exists(SITE + "/cgi-bin/web_muno.cgi"),
              "a removed package leaves its program")
        check(os.path.exists(DEPOT + "/depot.sqlite"), "removing the package removes the depot")
        run(APT + ["purge", "webmuno"], env=apt_env())
        check(not os.path.exists(SITE) and not os.path.exists("/etc/lighttpd/conf-available/50-webmuno.conf"),
              "purging leaves the site or the configuration")
        check(os.path.exists(DEPOT + "/depot.sqlite"), "purging removes the depot")
    finally:
        for server in servers:
            server.stop()
        purge()
    if FAILURES:
        print("FAILED:\n  " + "\n  ".join(FAILURES) + "\n(servers' output in %s)" % tmp)
        sys.exit(1)
    shutil.rmtree(tmp, ignore_errors=True)
    print("package: installed, served by lighttpd and Apache (each per request and persistent) with the bytes "
          "of the program run directly, updated and removed")


if __name__ == "__main__":
    main()
