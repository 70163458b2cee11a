#!/usr/bin/python3
"""The persistent mode: one web_muno.cgi started as a FastCGI process manager starts it
(fastcgi_client.py) serves request after request on warm depot connections, and nothing of
one request reaches the next.

- Shared depots: the golden cases of every group run on one depot per group (the group's
  fixture), in one shuffled order that interleaves the groups' teachers, pages and writes;
  the same order runs in CGI mode on a copy. Every answer and, at the end, every table of
  every depot (the audit record included) must be the same bytes in both modes.
- Credentials on a warm connection: every golden write, right after the teacher's own
  request (typed code or hand-over credential) on the same depot and process, is made again
  with an empty, wrong, left-out or colleague's credential and must write nothing.
- Failing requests (an undecodable query, a depot that is no database or is missing, a
  client that hangs up half way, a body shorter than announced) leave the process serving:
  the next request gets the same bytes as in CGI mode.
- Memory stays flat over a soak of a few thousand mixed requests (VmRSS from /proc).
- SIGTERM and SIGUSR1 end the process cleanly, never in the middle of a request.

With --engine postgresql the shared depots and the soak run on depots in PostgreSQL (the
test run's cluster): the persistent process keeps its database connection from request to
request, and answers and tables must still be those of CGI mode on the same engine.
"""
import os
import random
import shutil
import signal
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import urllib.parse

import fastcgi_client
import golden
import harness
import test_credential_mutations as credentials

GOLDEN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "golden")
PROCESS_ENV = {"PATH": "/usr/bin:/bin", "TZ": "Europe/Copenhagen", "NO_FAKE_STAT": "1"}
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
    return condition


def base_env(depot, path, body=b"", extra=None):
    env = {"SERVER_PROTOCOL": "HTTP/1.1", "REQUEST_METHOD": "GET", "SCRIPT_NAME": harness.SCRIPT_NAME,
           "HTTP_HOST": "localhost", "WINMUNO_PATH": depot, "PATH_INFO": path, "REMOTE_ADDR": "127.0.0.1"}
    if body:
        env.update({"REQUEST_METHOD": "POST", "CONTENT_TYPE": "application/x-www-form-urlencoded",
                    "CONTENT_LENGTH": str(len(body))})
    for k, v in (extra or {}).items():
        if v == "@UNSET@":
            env.pop(k, None)
        else:
            env[k] = v
    return env


def run_cgi(env, site, body, clock):
    """The same request in CGI mode."""
    full = dict(PROCESS_ENV)
    full.update(env)
    p = subprocess.run(["faketime", "-f", clock, harness.CGI], input=body, env=full, cwd=site, capture_output=True,
                       timeout=60)
    return p.stdout


class Processes:
    """One persistent process per fixed clock."""

    def __init__(self):
        self.by_clock = {}

    def send(self, clock, env, site, body=b""):
        p = self.by_clock.get(clock)
        if p is None:
            p = self.by_clock[clock] = fastcgi_client.Process(harness.CGI, env=PROCESS_ENV, faketime=clock)
        link = os.path.join(site, "web_muno.cgi")
        if not os.path.exists(link):
            os.symlink(harness.CGI, link)
        params = dict(env)
        params["SCRIPT_FILENAME"] = link
        return p.request(params, body)

    def close(self):
        for clock, p in self.by_clock.items():
            check(p.alive(), f"the process of {clock} ended while serving")
            code = p.stop()
            check(code == 0, f"the process of {clock} ended with {code} on SIGTERM")
            p.close()


def depot_tables(db):
    con = sqlite3.connect(db)
    try:
        names = [t for (t,) in con.execute("SELECT name FROM sqlite_master WHERE type = 'table'")
                 if not t.startswith("sqlite_")]
        return {t: sorted(map(repr, con.execute('SELECT * FROM "%s"' % t))) for t in names}
    finally:
        con.close()


def shareable_cases(group):
    """The group's cases that run on the group's fixture alone."""
    out = []
    for f in sorted(os.listdir(group)):
        if not f.endswith(".env"):
            continue
        name = f[:-4]
        env = golden.read_env(os.path.join(group, f))
        if env.get("NO_INI") or env.get("NO_DEPOT") or os.path.exists(os.path.join(group, name + ".sql")) \
                or os.path.isdir(os.path.join(group, name + ".site")):
            continue
        body = b""
        if os.path.exists(os.path.join(group, name + ".body")):
            with open(os.path.join(group, name + ".body"), "rb") as fb:
                body = fb.read().rstrip(b"\n")
        out.append((name, env, body))
    return out


def group_layout(tmp, group, mode, blank):
    """The group's depot and program folder for one mode: tmp/<mode>/<group>/{depot,site};
    returns (root, depot folder, site, the depot's location on the engine)."""
    root = os.path.join(tmp, mode, os.path.basename(group))
    depot, site = os.path.join(root, "depot"), os.path.join(root, "site")
    golden.make_case_depot(harness.TOOL, group, "-", depot, blank)
    con = sqlite3.connect(os.path.join(depot, "depot.sqlite"))
    con.execute("UPDATE wm_changes SET changed = ?", (golden.DEFAULT_TIME,))
    con.commit()
    con.close()
    stamp = time.mktime(time.strptime(golden.DEFAULT_TIME, "%Y-%m-%d %H:%M:%S"))
    for name in os.listdir(depot):
        os.utime(os.path.join(depot, name), (stamp, stamp))
    location = golden.onto_engine(depot)
    golden.make_case_site(group, "-", site, location)
    return root, depot, site, location


def shared_depots(tmp, blank, seed):
    """Every group's cases on the group's one depot, all groups interleaved in one shuffled
    order, in both modes."""
    groups = [os.path.join(GOLDEN, g) for g in sorted(os.listdir(GOLDEN)) if os.path.isdir(os.path.join(GOLDEN, g))]
    layout, order = {}, []
    for g in groups:
        cases = shareable_cases(g)
        if not cases:
            continue
        layout[g] = {mode: group_layout(tmp, g, mode, blank) for mode in ("cgi", "fcgi")}
        order += [(g, c) for c in cases]
    random.Random(seed).shuffle(order)
    processes = Processes()
    differing = 0
    try:
        for g, (name, case_env, body) in order:
            clock = case_env.get("FAKETIME", golden.DEFAULT_TIME)
            extra = {k: v for k, v in case_env.items() if k not in ("FAKETIME",)}
            answers = []
            for mode in ("cgi", "fcgi"):
                root, depot, site, _ = layout[g][mode]
                env = base_env(depot, case_env.get("PATH_INFO", ""), body, extra)
                out = run_cgi(env, site, body, clock) if mode == "cgi" else processes.send(clock, env, site, body)
                answers.append(out.replace(root.encode(), b"@ROOT@"))
            if answers[0] != answers[1]:
                differing += 1
                check(False, f"shared depots (seed {seed}): {os.path.basename(g)}/{name} answers differently:"
                             f"\n  CGI     {answers[0][:300]!r}\n  FastCGI {answers[1][:300]!r}")
    finally:
        processes.close()
    for g, modes in layout.items():
        a, b = (depot_tables(golden.stored_file(location, depot, root)) for root, depot, _, location in
                (modes["cgi"], modes["fcgi"]))
        for table in sorted(set(a) | set(b)):
            check(a.get(table) == b.get(table),
                  f"shared depots (seed {seed}): {os.path.basename(g)} table {table} differs after the run")
    return len(order), differing


def write_cases():
    for group_name in sorted(os.listdir(GOLDEN)):
        group = os.path.join(GOLDEN, group_name)
        if not os.path.isdir(group):
            continue
        for name in sorted(f[:-5] for f in os.listdir(group) if f.endswith(".body")):
            if os.path.exists(os.path.join(group, name + ".env")):
                case = credentials.Case(group, name)
                if case.usable and not os.path.exists(os.path.join(group, name + ".sql")):
                    yield case


def warm_credentials(tmp, blank):
    """Every golden write on a warm connection: the teacher's own request, then an attack."""
    processes = Processes()
    attacked = 0
    try:
        for case in write_cases():
            pairs = credentials.fields(case.body)
            slots = [i for i, (k, v) in enumerate(pairs) if k.decode().lower() in credentials.CREDENTIAL_FIELDS and v]
            if case.path in credentials.CODE_IS_THE_TEACHER:
                slots += [i for i, (k, v) in enumerate(pairs) if k == b"Laerer"]
            if not slots:
                continue
            root = os.path.join(tmp, "warm", os.path.basename(case.group) + "-" + case.name)
            depot, site = os.path.join(root, "depot"), os.path.join(root, "site")
            golden.make_case_depot(harness.TOOL, case.group, case.name, depot, blank)
            golden.make_case_site(case.group, case.name, site, depot)
            db = os.path.join(depot, "depot.sqlite")
            before = depot_tables(db)
            extra = {k: v for k, v in case.env.items()}

            def send(body):
                return processes.send(case.clock, base_env(depot, case.env.get("PATH_INFO", ""), body, extra), site,
                                      body)

            send(case.body)
            if depot_tables(db) == before:
                continue  # the case writes nothing on its own
            attacked += 1
            typed = {urllib.parse.unquote_plus(pairs[i][1].decode("cp1252")) for i in slots}
            with_slot = credentials.joined(
                [(k, b"@CREDENTIAL@") if i in slots else (k, v) for i, (k, v) in enumerate(pairs)])
            without = credentials.joined([p for i, p in enumerate(pairs) if i not in slots])
            rows = sqlite3.connect(db).execute("SELECT laerer, kode FROM lptabel").fetchall()
            named = [urllib.parse.unquote_plus(v.decode("cp1252")) for k, v in pairs
                     if k.decode().lower() in ("laerer", "laerkode") and v]
            me = named[0] if named and case.path not in credentials.CODE_IS_THE_TEACHER else None
            colleague_codes = [c for t, c in rows if c and c not in typed and (not me or t.upper() != me.upper())]
            attempts = [("empty", b""), ("wrong", b"zz9-wrong"), ("left out", None)]
            if case.path not in credentials.CODE_IS_THE_TEACHER and colleague_codes:
                attempts.append(("a colleague's code", urllib.parse.quote_plus(colleague_codes[0]).encode()))
            own_hand_over = credentials.hand_over(depot, me, case.now() + 3600).encode() if me else None
            for n, (what, value) in enumerate(attempts):
                # Right before the attack the teacher's own request runs, by code or (every
                # other time) by the teacher's hand-over credential.
                if own_hand_over and n % 2:
                    send(with_slot.replace(b"@CREDENTIAL@", own_hand_over))
                else:
                    send(case.body)
                snapshot = depot_tables(db)
                attack = without if value is None else with_slot.replace(b"@CREDENTIAL@", value)
                send(attack)
                after = depot_tables(db)
                changed = [t for t in after if t not in credentials.UNCOMPARED and after[t] != snapshot.get(t)]
                check(not changed, f"warm credentials: {case.name} {case.path} with {what} right after the "
                                   f"teacher's own request wrote {changed}")
    finally:
        processes.close()
    return attacked


def failing_requests(tmp, blank):
    """Requests that fail in different ways, each followed by a good one."""
    group = os.path.join(GOLDEN, "order_page")
    root = os.path.join(tmp, "failing")
    depot, site = os.path.join(root, "depot"), os.path.join(root, "site")
    golden.make_case_depot(harness.TOOL, group, "-", depot, blank)
    golden.make_case_site(group, "-", site, depot)
    broken = os.path.join(root, "broken")
    os.makedirs(broken)
    with open(os.path.join(broken, "depot.sqlite"), "wb") as f:
        f.write(b"this is no depot" * 512)
    clock = golden.DEFAULT_TIME
    good_body = b"Laerer=AB&Hold=1a&masterpassword=&password=hemmelig&titel=&valgt=&Kommentar=&datobestil=&valgbestil="
    good = (base_env(depot, "/bestilling", good_body), good_body)
    want = run_cgi(good[0], site, good_body, clock)
    check(want.startswith(b"Status: 200 OK"), "failing requests: the good request fails in CGI mode")
    p = fastcgi_client.Process(harness.CGI, env=PROCESS_ENV, faketime=clock)
    link = os.path.join(site, "web_muno.cgi")
    os.symlink(harness.CGI, link)

    def params(env):
        out = dict(env)
        out["SCRIPT_FILENAME"] = link
        return out

    def hang_up(message):
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.connect(p.socket_path)
            s.sendall(message)

    begin = fastcgi_client._record(fastcgi_client.BEGIN_REQUEST, struct.pack("!HB5x", 1, 0))
    whole_params = fastcgi_client._stream(fastcgi_client.PARAMS, fastcgi_client._pairs(params(good[0])))
    bad = [
        ("an undecodable query", lambda: p.request(params(base_env(depot, "/record", extra={"QUERY_STRING": "%zz"})))),
        ("a depot that is no database", lambda: p.request(params(base_env(broken, "/record",
                                                                          extra={"QUERY_STRING": "1&Alle"})))),
        ("a missing depot", lambda: p.request(params(base_env(os.path.join(root, "none"), "/bestilling", good_body)),
                                              good_body)),
        ("a client that hangs up in the parameters", lambda: hang_up(begin + whole_params[:40])),
        ("a client that hangs up in the body", lambda: hang_up(begin + whole_params + fastcgi_client._record(
            fastcgi_client.STDIN, good_body[:10]))),
        ("a client that never reads the answer", lambda: hang_up(begin + whole_params + fastcgi_client._stream(
            fastcgi_client.STDIN, good_body))),
        ("a body shorter than announced", lambda: p.request(params(dict(good[0], CONTENT_LENGTH="9999")), good_body)),
    ]
    try:
        for what, send in bad:
            try:
                answer = send()
                if answer is not None:
                    check(answer.startswith(b"Status: "), f"failing requests: {what} gets no clean answer: "
                                                          f"{answer[:200]!r}")
            except (OSError, ConnectionError) as e:
                check(False, f"failing requests: {what}: {e}")
            got = p.request(params(good[0]), good_body)
            check(got == want, f"failing requests: after {what} the next request answers differently: {got[:300]!r}")
        check(p.alive(), "failing requests: the process ended")
    finally:
        code = p.stop()
        check(code == 0, f"failing requests: the process ended with {code} on SIGTERM")
        p.close()


def open_files(pid):
    """The files a process has open, but not its sockets: the last request's connection
    may still be closing when its answer has arrived (and may be gone by the time its
    name is read)."""
    fd = f"/proc/{pid}/fd"
    names = []
    for f in os.listdir(fd):
        try:
            name = os.readlink(os.path.join(fd, f))
        except FileNotFoundError:
            continue
        if not name.startswith("socket:"):
            names.append(name)
    return sorted(names)


def soak(tmp, count=6000):
    """Memory over a few thousand mixed requests on the demo depot."""
    demo = os.path.join(tmp, "demo")
    subprocess.run([harness.TOOL, "demo", demo], check=True, stdout=subprocess.DEVNULL)
    site = os.path.join(tmp, "demo-site")
    os.makedirs(site)
    students = [r[0] for r in sqlite3.connect(os.path.join(demo, "depot.sqlite")).execute(
        "SELECT elevnr FROM elev2 ORDER BY elevnr LIMIT 200")]
    with open(os.path.join(site, "web_muno.ini"), "wb") as f:
        f.write(golden.onto_engine(demo).encode() + b"\r\n")
    link = os.path.join(site, "web_muno.cgi")
    os.symlink(harness.CGI, link)
    rng = random.Random(7)

    def one(i):
        kind = i % 6
        if kind == 0:
            return base_env(demo, "/status"), b""
        if kind == 1:
            return base_env(demo, "/record", extra={"QUERY_STRING": f"{rng.choice(students)}&Alle"}), b""
        if kind == 2:
            body = b"Laerer=KHJ&Hold=&masterpassword=&password=khj123&titel=&valgt=&Kommentar=&datobestil=&valgbestil="
            return base_env(demo, "/bestilling", body), body
        if kind == 3:
            body = b"Laerer=MB&Hold=&masterpassword=&password=forkert&titel=&valgt=&Kommentar=&datobestil=&valgbestil="
            return base_env(demo, "/bestilling", body), body
        if kind == 4:
            return base_env(demo, "/record", extra={"QUERY_STRING": "%zz"}), b""
        return base_env(demo, "/search", extra={"QUERY_STRING": "Alle"}), b""

    p = fastcgi_client.Process(harness.CGI, env=PROCESS_ENV)
    started = time.monotonic()
    try:
        marks, files = {}, {}
        for i in range(count):
            env, body = one(i)
            env["SCRIPT_FILENAME"] = link
            out = p.request(env, body)
            if not out.startswith(b"Status: "):
                check(False, f"soak: request {i} ({env['PATH_INFO']}) got {out[:200]!r}")
                break
            if i + 1 in (count // 3, count):
                marks[i + 1] = p.rss_kib()
                files[i + 1] = open_files(p.proc.pid)
        growth = marks.get(count, 0) - marks.get(count // 3, 0)
        # Caches reach their size within the first third; what grows after is kept state.
        check(growth <= 1024, f"soak: VmRSS grew by {growth} KiB between request {count // 3} and {count} ({marks})")
        check(files.get(count) == files.get(count // 3), f"soak: open files {files}")
        check(p.stop() == 0, "soak: the process did not end cleanly on SIGTERM")
    finally:
        p.close()
    return marks, time.monotonic() - started


def signals(tmp):
    """SIGTERM while a request is half read: the request is answered whole, then the
    process ends with 0; SIGUSR1 between requests ends it with 0 too."""
    p = fastcgi_client.Process(harness.CGI, env=PROCESS_ENV)
    try:
        env = base_env(os.path.join(tmp, "none"), "/status", b"x=1")
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
            s.settimeout(20)
            s.connect(p.socket_path)
            s.sendall(fastcgi_client._record(fastcgi_client.BEGIN_REQUEST, struct.pack("!HB5x", 1, 0)) +
                      fastcgi_client._stream(fastcgi_client.PARAMS, fastcgi_client._pairs(env)))
            time.sleep(0.2)
            p.proc.send_signal(signal.SIGTERM)
            time.sleep(0.2)
            check(p.alive(), "signals: SIGTERM ended the process in the middle of a request")
            s.sendall(fastcgi_client._stream(fastcgi_client.STDIN, b"x=1"))
            data = b""
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                data += chunk
            check(b"Status: 200 OK" in data, f"signals: the request in progress was not answered: {data[:200]!r}")
        p.proc.wait(timeout=10)
        check(p.proc.returncode == 0, f"signals: SIGTERM between requests gave exit code {p.proc.returncode}")
    finally:
        p.close()
    p = fastcgi_client.Process(harness.CGI, env=PROCESS_ENV)
    try:
        p.request(base_env(os.path.join(tmp, "none"), "/status"))
        check(p.stop(signal.SIGUSR1) == 0, "signals: SIGUSR1 did not end the process cleanly")
    finally:
        p.close()


def main():
    harness.parse_args()
    tmp = tempfile.mkdtemp(prefix="fastcgi-")
    seed = int(os.environ.get("FASTCGI_SEED", random.randrange(1 << 30)))
    try:
        blank = os.path.join(tmp, "blank")
        subprocess.run([harness.TOOL, "init", blank], check=True, stdout=subprocess.DEVNULL)
        shared, differing = shared_depots(tmp, blank, seed)
        if harness.ENGINE == "postgresql":
            # What differs on a database: the kept connection. The credential replays and
            # the signals are the engine's business in CGI mode (e2e.pg.*) and here on SQLite.
            marks, seconds = soak(tmp, count=3000)
            attacked = 0
        else:
            attacked = warm_credentials(tmp, blank)
            failing_requests(tmp, blank)
            marks, seconds = soak(tmp)
            signals(tmp)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
        harness.drop_databases()
    warm = ("" if harness.ENGINE == "postgresql" else
            f"{attacked} writes attacked on a warm connection; failing requests keep the process serving; ")
    harness.report(failures, f"{shared} golden requests on shared depots on {harness.ENGINE} (seed {seed}) as in "
                             f"CGI mode; {warm}VmRSS {marks} KiB over the soak ({seconds:.1f} s)")


if __name__ == "__main__":
    main()
