#!/usr/bin/python3
"""SMS sending through the real binary: real SMTP servers on loopback (plain on 2525,
STARTTLS on 587, implicit TLS on 465, with a certificate made here) and a small HTTP
gateway. Checks what arrives: envelope, recipients, subject, body bytes, the copy e-mail,
that no request value adds a header, that a preview contacts nobody, and that a dead
gateway neither hangs the page nor passes for a sent message.

The TLS mode follows the port number, so the servers must sit on those ports: the test
runs in a network namespace of its own (unshare -n) where no other test can hold them;
where that is not allowed it takes a lock and the machine's loopback.
"""
import asyncio
import email
import email.policy
import fcntl
import http.server
import logging
import os
import socket
import ssl
import struct
import subprocess
import sys
import tempfile
import urllib.parse
from datetime import date, timedelta

import harness

OWN_NETWORK = "WEBMUNO_SMS_TEST_NETNS"
HERE = os.path.dirname(os.path.abspath(__file__))
FIXTURE = os.path.join(HERE, "..", "golden", "sms", "fixture.sql")


def bring_loopback_up():
    SIOCGIFFLAGS, SIOCSIFFLAGS, IFF_UP = 0x8913, 0x8914, 0x1
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        flags = struct.unpack("16sh", fcntl.ioctl(s, SIOCGIFFLAGS, struct.pack("16sh", b"lo", 0)))[1]
        fcntl.ioctl(s, SIOCSIFFLAGS, struct.pack("16sh", b"lo", flags | IFF_UP))


def enter_private_network():
    """Re-runs this script in its own network namespace; returns a held lock instead when
    namespaces are not allowed here."""
    if os.environ.get(OWN_NETWORK):
        bring_loopback_up()
        return None
    try:
        if subprocess.run(["unshare", "-n", "true"], capture_output=True).returncode == 0:
            os.environ[OWN_NETWORK] = "1"
            os.execvp("unshare", ["unshare", "-n", sys.executable, os.path.abspath(__file__)] + sys.argv[1:])
    except FileNotFoundError:
        pass
    lock = open(os.path.join(tempfile.gettempdir(), "webmuno-sms-test.lock"), "w")
    fcntl.flock(lock, fcntl.LOCK_EX)
    return lock


# ---------------------------------------------------------------- servers

class Sink:
    """Keeps every message that arrives, and the logins."""

    def __init__(self):
        self.messages = []
        self.logins = []

    async def handle_DATA(self, server, session, envelope):
        tls = server.transport.get_extra_info("ssl_object") is not None
        self.messages.append({"from": envelope.mail_from, "rcpt": list(envelope.rcpt_tos),
                              "data": envelope.original_content or envelope.content, "tls": tls})
        return "250 OK"

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        from aiosmtpd.smtp import AuthResult
        self.logins.append((auth_data.login.decode(), auth_data.password.decode()))
        return AuthResult(success=auth_data.login == b"smsuser" and auth_data.password == b"smspass")


def start_smtp(tmp):
    from aiosmtpd.controller import Controller
    cert, key = os.path.join(tmp, "cert.pem"), os.path.join(tmp, "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "3650", "-subj", "/CN=localhost",
                    "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"], check=True, capture_output=True)
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.load_cert_chain(cert, key)
    sink = Sink()
    controllers = [
        Controller(sink, hostname="127.0.0.1", port=2525, authenticator=sink.authenticate, auth_require_tls=False),
        Controller(sink, hostname="127.0.0.1", port=587, tls_context=ctx, require_starttls=True,
                   authenticator=sink.authenticate),
        Controller(sink, hostname="127.0.0.1", port=465, ssl_context=ctx, authenticator=sink.authenticate),
    ]
    for c in controllers:
        c.start()
    return sink, controllers, cert


GATEWAY_REPLY = (b"<corpus><acceptreport><statuscode>0</statuscode><recipient>20304051</recipient></acceptreport>"
                 b"<acceptreport><statuscode>0</statuscode><recipient>20304053</recipient></acceptreport></corpus>")


class Gateway(http.server.BaseHTTPRequestHandler):
    requests = []

    def do_GET(self):
        Gateway.requests.append((self.path, self.headers.get("User-Agent")))
        self.send_response(200)
        self.send_header("Content-Length", str(len(GATEWAY_REPLY)))
        self.end_headers()
        self.wfile.write(GATEWAY_REPLY)

    def log_message(self, *args):
        pass


# ---------------------------------------------------------------- the program

class Site(harness.Depot):
    """The depot with the SMS fixture; the program's folder holds smtp.ini, no web_muno.ini."""

    def __init__(self, tmp):
        with open(FIXTURE, encoding="utf-8") as f:
            super().__init__(tmp, f.read(), ini=False)

    def ini(self, lines):
        with open(os.path.join(self.site, "smtp.ini"), "wb") as f:
            f.write("\r\n".join(lines).encode("cp1252") + b"\r\n")

    def post(self, fields, extra_env=None):
        """Posts the composition form as AB, with AB's code."""
        body = urllib.parse.urlencode(fields + [("password", "hemmelig")], encoding="cp1252").encode()
        env = {"PATH": "/usr/bin:/bin", "HTTP_HOST": None, "WEBMUNO_SMTP_CAINFO": os.path.join(self.tmp, "cert.pem")}
        env.update(extra_env or {})
        r = self.run("/sms", body, extra=env)
        return r.out, r.elapsed


def ini_lines(host="127.0.0.1", port="2525", gateway="sms@gateway.example", copy="", password="", user="smsuser"):
    return [host, user, "smspass" if user else "", "sms@skolen.dk", gateway, "skole", "kontoret", "7", copy,
            "Roskilde Gymnasium", port, password]


def parsed(data):
    return email.message_from_bytes(data, policy=email.policy.compat32)


def main():
    harness.parse_args()
    lock = enter_private_network()
    logging.getLogger("mail.log").setLevel(logging.ERROR)  # the test server's own notices
    failures = []

    def check(cond, what):
        if not cond:
            failures.append(what)

    today = date.today()
    d = lambda days: (today + timedelta(days=days)).strftime("%d-%m-%Y")
    latin1 = {"WEBMUNO_SMS_LATIN1_DOMAIN": "gateway.example"}
    with tempfile.TemporaryDirectory() as tmp:
        sink, controllers, cert = start_smtp(tmp)
        gateway = harness.start_http_server(Gateway)
        site = Site(tmp)
        try:
            cancellation = [("Hold", "2b"), ("Laerer", "AB"), ("mobil_1", "20304051/"), ("mobil_3", "20304053/"),
                            ("dato", "04-05-2026"), ("grund", "sygdom"), ("modul", "3"),
                            ("kommentar", "Møde på kontoret"), ("Aktion", "Send SMS")]

            # 1. Plain SMTP on 2525 with a login; Windows-1252 body for the named provider.
            site.ini(ini_lines(port="2525"))
            out, _ = site.post(cancellation, latin1)
            check(b"Status: 200" in out and b"SMS afsendes til numrene" in out and b"NB: SMS" not in out,
                  f"plain: report page, got {out[:300]!r}")
            check(len(sink.messages) == 1, f"plain: one message, got {len(sink.messages)}")
            if sink.messages:
                m = sink.messages[-1]
                msg = parsed(m["data"])
                check(m["from"] == "sms@skolen.dk" and m["rcpt"] == ["sms@gateway.example"],
                      f"plain: envelope {m['from']} -> {m['rcpt']}")
                check(not m["tls"], "plain: no TLS on 2525")
                check(b"\r\nSubject:  20304051,20304053,20304050\r\n" in m["data"], f"plain: subject {m['data']!r}")
                check(msg["From"] == "sms@skolen.dk" and msg["Sender"] == "sms@skolen.dk" and
                      msg["To"] == "sms@gateway.example", "plain: From, Sender, To")
                check(msg["Content-Type"] == "text/html; charset=ISO-8859-1", f"plain: {msg['Content-Type']}")
                want = "Fra Roskilde Gymnasium/AB: 3. modul (2b) d. 04-05-2026 er aflyst grundet sygdom. " \
                       "Møde på kontoret\r\n"
                check(msg.get_payload(decode=True) == want.encode("cp1252"),
                      f"plain: body bytes {msg.get_payload(decode=True)!r}")
            check(sink.logins[-1:] == [("smsuser", "smspass")], f"plain: login {sink.logins}")

            # 2. STARTTLS on 587: the whole class through the subject rule, UTF-8 body.
            site.ini(ini_lines(port="587"))
            whole = [("Hold", "2b"), ("Laerer", "AB"), ("Alle", "on"), ("dato", d(0)), ("grund", "ingen"),
                     ("modul", "1"), ("kommentar", "Husk æbler"), ("Aktion", "Send SMS")]
            out, _ = site.post(whole)
            check(b"SMS afsendes til alle p\xe5 hold" in out, f"starttls: page {out[:300]!r}")
            check(len(sink.messages) == 2, "starttls: message arrived")
            if len(sink.messages) == 2:
                m = sink.messages[-1]
                msg = parsed(m["data"])
                check(m["tls"], "starttls: the message went encrypted")
                check(msg["Subject"] == "skole-2b,20304050", f"starttls: subject {msg['Subject']!r}")
                check(msg["Content-Type"] == "text/html; charset=utf-8", f"starttls: {msg['Content-Type']}")
                check(msg.get_payload(decode=True) ==
                      f"Fra Roskilde Gymnasium/AB: 1. modul (2b) d. {d(0)} er aflyst. Husk æbler\r\n".encode(),
                      f"starttls: body {msg.get_payload(decode=True)!r}")

            # 3. Implicit TLS on 465: a missing assignment with its copy to the copy address and
            #    the teacher, listing the students (one without a mobile number).
            site.ini(ini_lines(port="465", copy="kopi@skolen.dk"))
            assignment = [("Hold", "2b"), ("Laerer", "AB"), ("mobil_3", "20304053/Carl Clausen (2b) "),
                          ("mobil_4", "/Dorte Dahl (3c) "), ("dato", "20-04-2026"), ("grund", "Opgave"),
                          ("modul", "0"), ("kommentar", "Essay"), ("Aktion", "Send SMS")]
            out, _ = site.post(assignment, latin1)
            check(b"<br><H3>Kopi sendt til kopi@skolen.dk;ab@skolen.dk" in out, f"implicit: copy noted {out[-200:]!r}")
            check(len(sink.messages) == 4, f"implicit: SMS and copy arrived, got {len(sink.messages)}")
            if len(sink.messages) == 4:
                sms, copy = sink.messages[2], sink.messages[3]
                check(sms["tls"] and copy["tls"], "implicit: both encrypted")
                check(b"\r\nSubject:  20304053,20304050\r\n" in sms["data"], "implicit: SMS subject")
                line = (f"Fra Roskilde Gymnasium/kontoret/AB: Opgaven \"Essay\" m. afl.dato20-04-2026 skal "
                        f"afleveres til kontoret senest {d(7)}")
                check(parsed(sms["data"]).get_payload(decode=True) == (line + "\r\n").encode("cp1252"),
                      "implicit: SMS body with the deadline")
                c = parsed(copy["data"])
                check(copy["rcpt"] == ["kopi@skolen.dk", "ab@skolen.dk"], f"implicit: copy to {copy['rcpt']}")
                check(c["Subject"] == "AB: Manglende elevopgaver fra hold 2b", f"implicit: copy subject {c['Subject']}")
                # An HTML body read by people: one line each, the message shown as text.
                want = (line.replace('"', "&quot;") + "<br>\r\nSendt til følgende elever fra hold: 2b<br>\r\n"
                        "Carl Clausen (2b) <br>\r\nDorte Dahl (3c)  (ingen mobil)<br>\r\n")
                check(c.get_payload(decode=True) == want.encode("cp1252"),
                      f"implicit: copy body {c.get_payload(decode=True)!r}")

            # 4. Line breaks in request values never add a header or a recipient.
            site.ini(ini_lines(port="2525"))
            evil = [("Hold", "2b\r\nBcc: evil@x.dk"), ("Laerer", "AB"), ("Alle", "on"),
                    ("dato", "1\r\n\r\nX"), ("grund", "ingen"), ("modul", "1"), ("kommentar", "a\r\n.\r\nb"),
                    ("Aktion", "Send SMS")]
            before = len(sink.messages)
            out, _ = site.post(evil)
            check(len(sink.messages) == before + 1, "injection: one message")
            if len(sink.messages) == before + 1:
                m = sink.messages[-1]
                msg = parsed(m["data"])
                check(m["rcpt"] == ["sms@gateway.example"], f"injection: recipients {m['rcpt']}")
                check(msg["Bcc"] is None and msg.get_all("To") == ["sms@gateway.example"],
                      "injection: no Bcc, one To")
                check(msg["Subject"] == "skole-2b  Bcc: evil@x.dk,20304050", f"injection: subject {msg['Subject']!r}")
                body = msg.get_payload(decode=True)
                check(body.count(b"\r\n") == 1 and b"a  .  b" in body, f"injection: one body line {body!r}")

            # 5. A preview contacts nobody.
            sent_rows = lambda: site.rows("SELECT sti, aendringer FROM webaudit WHERE handling = 'sendt'")
            recorded = len(sent_rows())
            check(recorded > 0, "every SMS sent is recorded in the depot's audit table")
            before, hits = len(sink.messages), len(Gateway.requests)
            out, _ = site.post(cancellation[:-1] + [("Aktion", "Preview")])
            check(b"NB: SMS er endnu ikke sendt!" in out, "preview: the note")
            check(len(sink.messages) == before, "preview: no e-mail")
            gw = f"http://127.0.0.1:{gateway.server_address[1]}/api?action=sendmessage&username="
            site.ini(ini_lines(gateway=gw, password="gwpass"))
            out, _ = site.post(cancellation[:-1] + [("Aktion", "Preview")])
            check(len(Gateway.requests) == hits, "preview: no gateway request")

            # 6. The HTTP gateway: one GET with encoded values, agent RariRud; its report is shown.
            out, _ = site.post(cancellation)
            check(len(Gateway.requests) == hits + 1, "gateway: one request")
            if len(Gateway.requests) == hits + 1:
                path, agent = Gateway.requests[-1]
                q = urllib.parse.parse_qs(urllib.parse.urlsplit(path).query, encoding="cp1252")
                check(agent == "RariRud", f"gateway: agent {agent}")
                check(q.get("username") == ["skole"] and q.get("password") == ["gwpass"], f"gateway: login {q}")
                check(q.get("recipient") == ["20304051,20304053"], f"gateway: numbers {q.get('recipient')}")
                check(q.get("messagedata") == ["Fra Roskilde Gymnasium/AB: 3. modul (2b) d. 04-05-2026 er aflyst "
                                               "grundet sygdom. Møde på kontoret"], f"gateway: text {q}")
            check("SMS sendt til følgende numre :<br>20304051<br>20304053<br>".encode("cp1252") in out,
                  f"gateway: report {out[-300:]!r}")
            # The previews are not recorded; the message sent is, with its numbers and text.
            rows = sent_rows()
            check(len(rows) == recorded + 1 and rows[-1][0] == "/sms" and "20304051,20304053" in rows[-1][1]
                  and "er aflyst grundet sygdom" in rows[-1][1], f"gateway: the audit row {rows[recorded:]}")
            recorded = len(rows)

            # 7. A gateway that never answers, and one that is not there: the page comes back
            #    soon and says the message was not delivered.
            silent = harness.silent_listener(8)
            site.ini(ini_lines(gateway=f"http://127.0.0.1:{silent.getsockname()[1]}/api?username=", password="pw"))
            out, took = site.post(cancellation)
            check(took < 15, f"silent gateway: page after {took:.1f} s")
            check("SMS-tjenesten kunne ikke modtage beskeden".encode("cp1252") in out, f"silent: {out[-200:]!r}")
            silent.close()
            site.ini(ini_lines(gateway=f"http://127.0.0.1:{harness.free_port()}/api?username=", password="pw"))
            out, took = site.post(cancellation)
            check(took < 5 and "SMS-tjenesten kunne ikke modtage beskeden".encode("cp1252") in out,
                  f"absent gateway: {took:.1f} s {out[-200:]!r}")
            check(len(sent_rows()) == recorded, "a message the gateway did not take is not recorded as sent")

            # 8. No SMTP server: the frame's error page, soon. With the SMS gone through the HTTP
            #    gateway, a copy that cannot be sent is said on the page.
            site.ini(ini_lines(port=str(harness.free_port())))
            out, took = site.post(cancellation)
            check(b"Status: 500" in out and b"E-mail kunne ikke sendes" in out and took < 10,
                  f"smtp down: {took:.1f} s {out[:300]!r}")
            site.ini(ini_lines(port=str(harness.free_port()), gateway=gw, password="gwpass", copy="kopi@skolen.dk"))
            out, _ = site.post(assignment)
            check(b"Status: 200" in out and b"<br><H3>Kopi kunne ikke sendes til kopi@skolen.dk;ab@skolen.dk" in out,
                  f"copy down: {out[-300:]!r}")

            # 9. A wrong SMTP password: the frame's error page, nothing sent.
            before = len(sink.messages)
            site.ini(ini_lines(port="2525", user="wrong"))
            out, _ = site.post(cancellation)
            check(b"Status: 500" in out and len(sink.messages) == before, "wrong login: refused, nothing sent")
        finally:
            for c in controllers:
                c.stop()
            gateway.shutdown()

    harness.report(failures, "sms e2e: all checks pass")


if __name__ == "__main__":
    main()
