#!/usr/bin/python3
"""The book overview's cover pictures through the real web_muno.cgi, with the maker's
cover service played by a local HTTP server on loopback: a cover that can be fetched is
shown from the cover service, a missing one from the book portal, each address is asked
once per page, and a cover host that refuses or never answers does not hold up the page."""
import http.server
import re
import tempfile
import unittest
import urllib.parse

import harness

FIXTURE = """
INSERT INTO webparam (lectiokode, farve, startfarve, vis_ikke_menu) VALUES ('kode', 'E0E0E0', 'C0FFFF', 1);
INSERT INTO webknapper (knapnavn, sti, aktiv) VALUES ('b.jpg', 'bogoversigt', 1);
INSERT INTO bog2 (bognummer, titel, forfatter, forlag, fag, antal, total, ebog) VALUES
  (101, 'Dansk grammatik', 'Hans Olsen', 'Gyldendal', 'Dansk', 1, 10, 0),
  (102, 'Dansk stil', 'Eva Berg', 'Systime', 'Dansk', 0, 5, 0),
  (103, 'Dansk digte', 'Ole Holm', 'Systime', 'Dansk', 0, 5, 0),
  (104, 'Dansk noveller', 'Ida Lund', 'Systime', 'Dansk', 0, 5, 0),
  (105, 'Dansk essays', 'Per Berg', 'Systime', 'Dansk', 0, 5, 0);
INSERT INTO eannumre (ean, isbn, bognummer) VALUES
  ('9788700000001', '', 101), ('9788700000002', '', 102), ('9788700000003', '', 103);
"""

# The cover service has the pictures of 101 and (through a redirect) 103.
PICTURES = {"/bogbilleder/9788700000001.jpg": b"\xff\xd8\xff\xe0cover-101",
            "/covers/103.jpg": b"\xff\xd8\xff\xe0cover-103"}
REDIRECTS = {"/bogbilleder/9788700000003.jpg": "/covers/103.jpg"}

COVER_CELL = re.compile(r"<td><a HREF=\"[^\"]*/BogHoldElev\?(\d+)\">.*?popitup\('([^']*)'\)", re.S)


class CoverService(http.server.BaseHTTPRequestHandler):
    requests = []

    def do_GET(self):
        CoverService.requests.append(self.path)
        if self.path in REDIRECTS:
            self.send_response(302)
            self.send_header("Location", REDIRECTS[self.path])
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = PICTURES.get(self.path)
        if body is None:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "image/jpeg")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def overview(depot, fields, **settings):
    body = urllib.parse.urlencode(fields, encoding="cp1252").encode()
    r = depot.run("/bogoversigt", body, extra=settings)
    assert r.code == 0, r.err
    page = r.out.decode("cp1252")
    assert page.startswith("Status: 200 OK\r\n"), page[:300]
    return page, r.elapsed


def covers(page):
    """book number -> the cover address of its row"""
    return {number: address for number, address in COVER_CELL.findall(page)}


class BookCovers(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.depot = harness.Depot(cls.tmp.name, FIXTURE)
        cls.server = harness.start_http_server(CoverService)
        cls.host = cls.server.host

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()
        cls.tmp.cleanup()

    def setUp(self):
        CoverService.requests.clear()

    def test_fetchable_covers_from_the_service_others_from_the_portal(self):
        page, _ = overview(self.depot, {"titel": "dansk", "alleforsider": "on", "opdater": "x"},
                           WEBMUNO_COVER_HOST=self.host, WEBMUNO_PORTAL_HOST="https://portal.test")
        base = "http://" + self.host
        self.assertEqual(covers(page), {
            "101": base + "/bogbilleder/9788700000001.jpg",
            "102": "https://portal.test/images/9788700000002.jpg",
            "103": base + "/bogbilleder/9788700000003.jpg",  # fetched after a redirect
            "104": "https://portal.test/images/xxx.jpg",
            "105": "https://portal.test/images/xxx.jpg",
        })
        self.assertIn("<img src=\"%s/bogbilleder/9788700000001.jpg\" onerror=" % base, page)
        # Each address once: the two titles without EAN share "xxx".
        self.assertEqual(sorted(CoverService.requests),
                         sorted(["/bogbilleder/9788700000001.jpg", "/bogbilleder/9788700000002.jpg",
                                 "/bogbilleder/9788700000003.jpg", "/covers/103.jpg", "/bogbilleder/xxx.jpg"]))

    def test_icon_links_open_the_same_addresses(self):
        page, _ = overview(self.depot, {"titel": "grammatik", "opdater": "x"},
                           WEBMUNO_COVER_HOST=self.host, WEBMUNO_MAKER_HOST="maker.test")
        self.assertEqual(covers(page), {"101": "http://%s/bogbilleder/9788700000001.jpg" % self.host})
        self.assertIn("<IMG SRC=\"http://maker.test/book.bmp\" WIDTH=\"20\"", page)

    def test_no_cover_host_fetches_nothing(self):
        page, _ = overview(self.depot, {"titel": "dansk", "alleforsider": "on", "opdater": "x"},
                           WEBMUNO_PORTAL_HOST=self.host)
        self.assertEqual(covers(page)["102"], "/bogbilleder/9788700000002.jpg")
        self.assertEqual(CoverService.requests, [])

    def test_refusing_host_is_asked_once(self):
        port = harness.free_port()  # nobody listens there now
        page, elapsed = overview(self.depot, {"titel": "dansk", "alleforsider": "on", "opdater": "x"},
                                 WEBMUNO_COVER_HOST="127.0.0.1:%d" % port, WEBMUNO_PORTAL_HOST="portal.test")
        self.assertEqual(set(covers(page).values()),
                         {"http://portal.test/images/%s.jpg" % e for e in
                          ("9788700000001", "9788700000002", "9788700000003", "xxx")})
        self.assertLess(elapsed, 3)

    def test_silent_host_does_not_hold_up_the_page(self):
        # A host that takes the connection and never answers: one probe runs into its
        # time limit, the other titles are not probed at all.
        silent = harness.silent_listener(16)
        try:
            page, elapsed = overview(self.depot, {"titel": "dansk", "alleforsider": "on", "opdater": "x"},
                                     WEBMUNO_COVER_HOST="127.0.0.1:%d" % silent.getsockname()[1])
        finally:
            silent.close()
        self.assertEqual(covers(page)["101"], "/images/9788700000001.jpg")
        self.assertEqual(len(covers(page)), 5)
        self.assertLess(elapsed, 5)


if __name__ == "__main__":
    harness.main()
