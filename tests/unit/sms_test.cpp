// The SMS pieces that need no request: smtp.ini, mobile numbers, the message line, the
// e-mail's bytes (no value may add a header), the HTTP gateway's request and its report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frame/encoding.h"
#include "messaging/sms_compose.h"
#include "messaging/sms_send.h"

namespace {

using messaging::SmtpIni;

// smtp.ini's twelve lines in file order.
std::vector<std::string> lines(const SmtpIni& ini) {
  // Returning the fields as one vector lets a single EXPECT_EQ compare all twelve lines and print
  // the whole list when any of them differs.
  return {ini.host,    ini.user,   ini.password, ini.sender,       ini.gateway, ini.gatewayUser,
          ini.place,   ini.days,   ini.copyTo,   ini.senderPrefix, ini.port,    ini.gatewayPassword};
}

TEST(SmtpIni, EveryLineWithItsDefault) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> want;
    bool individualSelection;
  } cases[] = {
      {"six lines take the defaults of the rest", "smtp.x\nuser\npass\nfra@x\nsms@gw\nskole\n",
       {"smtp.x", "user", "pass", "fra@x", "sms@gw", "skole", "kontoret", "7", "", "", "25", ""}, false},
      {"fewer lines read empty", "smtp.x",
       {"smtp.x", "", "", "", "", "", "kontoret", "7", "", "", "25", ""}, false},
      {"an empty file", "", {"", "", "", "", "", "", "kontoret", "7", "", "", "25", ""}, false},
      // Line 7 present but empty is not the default; "Roskilde/" already ends with "/".
      {"twelve lines with Windows line ends",
       "h\r\nu\r\np\r\nf@x\r\nhttp://gw/api?username=\r\nskole\r\n\r\n10\r\nkopi@x\r\nRoskilde/\r\n587\r\npw\r\n",
       {"h", "u", "p", "f@x", "http://gw/api?username=", "skole", "", "10", "kopi@x", "Roskilde/", "587", "pw"},
       true},
      {"the prefix gets a slash, Windows bytes are decoded",
       "h\nu\np\nf\ng\ns\nK\xF8"
       "ge\n7\n\nB\xE6kke Skole\n",
       {"h", "u", "p", "f", "g", "s", "Køge", "7", "", "Bække Skole/", "25", ""}, false},
      {"UTF-8 after a byte order mark", "\xEF\xBB\xBFh\xC3\xB8st\n",
       {"høst", "", "", "", "", "", "kontoret", "7", "", "", "25", ""}, false},
  };
  // Only the twelve-line case expects individualSelection() to be true. Each other case expects
  // false.
  for (const Case& c : cases) {
    const SmtpIni ini = messaging::parseSmtpIni(c.bytes);
    EXPECT_EQ(lines(ini), c.want) << c.what;
    EXPECT_EQ(ini.individualSelection(), c.individualSelection) << c.what;
  }
}

// Text without a slash is taken whole. Text after the first slash is kept as it is, so "1/2/3"
// gives "2/3", and a trailing slash gives an empty number.
TEST(MobileNumber, TextAfterTheFirstSlash) {
  struct Case {
    const char* telefon;
    const char* mobile;
  } cases[] = {
      {"20304050", "20304050"},
      {"33445566/20304050", "20304050"},
      {"/20304050", "20304050"},
      {"33445566/", ""},
      {"", ""},
      {"1/2/3", "2/3"},
  };
  for (const Case& c : cases) EXPECT_EQ(messaging::mobileNumber(c.telefon), c.mobile) << c.telefon;
}

// The same SmsText is reused, and only reason changes per case. "Opgave" is the only reason whose
// line adds the place ("kontoret/") after the prefix. Any reason other than "ingen" and
// "kunkommentar" is put after "aflyst grundet".
TEST(MessageLine, ByReason) {
  messaging::SmsText t{"", "Skole/", "kontoret", "AB", "Husk bog", "04-05-2026", "08-05-2026", "3", "2b"};
  struct Case {
    const char* reason;
    const char* line;
  } cases[] = {
      {"Opgave",
       "Fra Skole/kontoret/AB: Opgaven \"Husk bog\" m. afl.dato04-05-2026 skal afleveres til kontoret senest "
       "08-05-2026"},
      {"ingen", "Fra Skole/AB: 3. modul (2b) d. 04-05-2026 er aflyst. Husk bog"},
      {"kunkommentar", "Fra Skole/AB: Husk bog"},
      {"barns sygdom", "Fra Skole/AB: 3. modul (2b) d. 04-05-2026 er aflyst grundet barns sygdom. Husk bog"},
  };
  for (const Case& c : cases) {
    t.reason = c.reason;
    EXPECT_EQ(messaging::messageLine(t), c.line) << c.reason;
  }
}

// An empty comment still leaves the blank after the period. CR and LF each become one blank, so
// "\r\n" becomes two blanks ("a  b").
TEST(MessageLine, NoCommentEndsInABlankAndLineBreaksBecomeBlanks) {
  messaging::SmsText t{"sygdom", "", "kontoret", "AB", "", "04-05-2026", "", "3", "2b"};
  EXPECT_EQ(messaging::messageLine(t), "Fra AB: 3. modul (2b) d. 04-05-2026 er aflyst grundet sygdom. ");
  t.reason = "kunkommentar";
  t.comment = "a\r\nb\nc\rd";
  EXPECT_EQ(messaging::messageLine(t), "Fra AB: a  b c d");
}

// Only 465 and 587 map to TLS. The other ports here, including 2525 and 1025, get None.
TEST(SmtpTls, ByPort) {
  using messaging::TlsKind;
  EXPECT_EQ(messaging::tlsForPort(25), TlsKind::None);
  EXPECT_EQ(messaging::tlsForPort(2525), TlsKind::None);
  EXPECT_EQ(messaging::tlsForPort(465), TlsKind::Implicit);
  EXPECT_EQ(messaging::tlsForPort(587), TlsKind::Explicit);
  EXPECT_EQ(messaging::tlsForPort(1025), TlsKind::None);
}

// Separators ';' and ',' both split the list, blanks are trimmed and empty entries are dropped.
// The envelope takes the bracketed address, so a value carrying CR LF and an SMTP command yields
// only "b@y".
TEST(Addresses, ListsAndEnvelope) {
  EXPECT_EQ(messaging::splitAddresses("a@x; b@y ,c@z;;"), (std::vector<std::string>{"a@x", "b@y", "c@z"}));
  EXPECT_TRUE(messaging::splitAddresses("").empty());
  EXPECT_EQ(messaging::envelopeAddress("Skolen <sms@skolen.dk>"), "sms@skolen.dk");
  EXPECT_EQ(messaging::envelopeAddress(" sms@skolen.dk "), "sms@skolen.dk");
  EXPECT_EQ(messaging::envelopeAddress("a@x\r\nRCPT TO:<b@y>"), "b@y");
}

// Header lines of a composed mail (up to the blank line).
std::vector<std::string> headerLines(const std::string& mail) {
  std::vector<std::string> out;
  size_t start = 0;
  // Stops at the first empty line (end == start), which is the blank line between the headers and
  // the body. Text with no CR LF gives an empty vector.
  for (size_t end = mail.find("\r\n"); end != std::string::npos; end = mail.find("\r\n", start)) {
    if (end == start) break;
    out.push_back(mail.substr(start, end - start));
    start = end + 2;
  }
  return out;
}

TEST(ComposeMail, HeadersAndBody) {
  messaging::MailMessage mail{
      "sms@skolen.dk", {"sms@gw.example", "kopi@x"}, " 20304051,20304053", true, {"Fra AB: Møde"}};
  // The subject keeps its leading blank. With latin1 set, the charset is ISO-8859-1 and "ø" is the
  // single byte F8. The literal is split after the escape because 'd' and 'e' are hex digits and
  // would join it.
  EXPECT_EQ(messaging::composeMail(mail, "Fri, 01 May 2026 10:00:00 +0200"),
            "From: sms@skolen.dk\r\nSender: sms@skolen.dk\r\nTo: sms@gw.example, kopi@x\r\n"
            "Subject:  20304051,20304053\r\nDate: Fri, 01 May 2026 10:00:00 +0200\r\nMIME-Version: 1.0\r\n"
            "Content-Type: text/html; charset=ISO-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
            "Fra AB: M\xF8"
            "de\r\n");
  mail.latin1 = false;
  const std::string utf8 = messaging::composeMail(mail, "d");
  EXPECT_NE(utf8.find("charset=utf-8\r\n"), std::string::npos);
  EXPECT_NE(utf8.find("Fra AB: M\xC3\xB8"
                      "de\r\n"),
            std::string::npos);
}

// Characters outside Latin-1 get a near ASCII or Latin-1 form: € becomes EUR, … becomes ..., Œ
// becomes OE and • becomes B7. Those with no such form become '?' each. A stray 80 byte also
// becomes EUR.
TEST(ComposeMail, Latin1ReceiversGetTheNearestLatin1Text) {
  struct Case {
    const char *text, *want;
  } cases[] = {
      {"Pris 5 €", "Pris 5 EUR"},
      {"“Opgave” – «1» …", "\"Opgave\" - \xAB" "1\xBB ..."},
      {"Œuvre ‘x’ ™ • Š", "OEuvre 'x' TM \xB7 S"},
      {"æøå ÆØÅ é ü", "\xE6\xF8\xE5 \xC6\xD8\xC5 \xE9 \xFC"},
      {"日本 \xC2\x81", "?? ?"},  // beyond Latin-1; a C1 control code
      {"stray \x80 byte", "stray EUR byte"},
  };
  for (const Case& c : cases) {
    messaging::MailMessage mail{"a@x", {"b@y"}, "s", true, {c.text}};
    const std::string bytes = messaging::composeMail(mail, "d");
    // The body must equal frame::latin1FromUtf8's result, so both tests break together if that
    // conversion changes.
    EXPECT_EQ(bytes.substr(bytes.find("\r\n\r\n") + 4), std::string(c.want) + "\r\n") << c.text;
    EXPECT_EQ(frame::latin1FromUtf8(c.text), c.want) << c.text;
  }
}

TEST(ComposeMail, HtmlLinesStayApartAndShowAsText) {
  // The sixth field is set here, and that turns on HTML lines. Each line then has &, <, > and "
  // escaped and ends in "<br>" before its CR LF.
  messaging::MailMessage mail{"a@x", {"b@y"}, "s", false, {"Opgaven \"<b>\" & mere", "Anna, 1a", "Bo"}, true};
  const std::string bytes = messaging::composeMail(mail, "d");
  EXPECT_EQ(bytes.substr(bytes.find("\r\n\r\n") + 4),
            "Opgaven &quot;&lt;b&gt;&quot; &amp; mere<br>\r\nAnna, 1a<br>\r\nBo<br>\r\n");
}

TEST(ComposeMail, NoValueAddsAHeader) {
  messaging::MailMessage mail{
      "a@x\r\nBcc: evil@x", {"b@y\nBcc: evil@x"}, "2b\r\nBcc: evil@x\r\n\r\nbody", true, {"line\r\nBcc: evil@x"}};
  const std::string bytes = messaging::composeMail(mail, "d\r\nBcc: evil@x");
  const std::vector<std::string> headers = headerLines(bytes);
  // The eight headers are From, Sender, To, Subject, Date, MIME-Version, Content-Type and
  // Content-Transfer-Encoding. Any injected header would raise the count.
  ASSERT_EQ(headers.size(), 8u);
  for (const std::string& h : headers) EXPECT_NE(h.rfind("Bcc", 0), 0u) << h;
  // Each CR and each LF in the subject becomes a blank: one "\r\n" gives two blanks and "\r\n\r\n"
  // gives four. rfind("Bcc", 0) tests only the start of a line.
  EXPECT_EQ(headers[3], "Subject: 2b  Bcc: evil@x    body");
}

TEST(ComposeMail, SubjectBeyondAsciiIsEncoded) {
  messaging::MailMessage mail{"a@x", {"b@y"}, "skole-1æ", true, {}};
  // A subject beyond ASCII is sent as an encoded word that names the mail's charset, with the
  // bytes of that charset in base64.
  EXPECT_EQ(headerLines(messaging::composeMail(mail, "d"))[3], "Subject: =?ISO-8859-1?B?c2tvbGUtMeY=?=");
  mail.latin1 = false;
  EXPECT_EQ(headerLines(messaging::composeMail(mail, "d"))[3], "Subject: =?utf-8?B?c2tvbGUtMcOm?=");
}

TEST(ComposeMail, LongNumberListsAreFoldedWithinTheLineLimit) {
  std::string numbers;
  // The resulting list is one blank, 300 eight-digit numbers and 299 commas, 2700 characters in
  // all. That is far over the 998-character line limit, so the subject has to fold at least twice.
  for (int i = 0; i < 300; ++i) numbers += (i ? "," : " ") + std::to_string(20300000 + i);
  messaging::MailMessage mail{"a@x", {"b@y"}, numbers, true, {"x"}};
  const std::string bytes = messaging::composeMail(mail, "d");
  size_t start = 0;
  for (size_t end = bytes.find("\r\n"); end != std::string::npos; end = bytes.find("\r\n", start)) {
    EXPECT_LE(end - start, 998u);
    start = end + 2;
  }
  // Unfolding (removing each CR LF) gives the list back with a blank after some commas.
  std::string unfolded = bytes.substr(bytes.find("Subject: ") + 9);
  // The cut is at "\r\nDate:" because Date is the header right after Subject.
  unfolded = unfolded.substr(0, unfolded.find("\r\nDate:"));
  std::string joined;
  for (size_t i = 0; i < unfolded.size(); ++i) {
    // The i += 2 and then the loop's ++i skip the CR, the LF and the blank that folding inserted.
    // So joined must equal numbers byte for byte.
    if (unfolded.compare(i, 3, "\r\n ") == 0) {
      i += 2;
      continue;
    }
    joined += unfolded[i];
  }
  EXPECT_EQ(joined, numbers);
}

TEST(GatewayUrl, ValuesAreEncodedAndNumbersLoseTheirBlanks) {
  // The user follows the base's "username=", and the base's later "&x=1" does not appear. The
  // blank is removed from the numbers. Values are percent-encoded, with ø sent as the Latin-1 %F8.
  EXPECT_EQ(messaging::gatewayUrl("http://gw:9501/api?action=sendmessage&username=skole&x=1", "skole", "p&w d",
                                  " 20304051,+4520304053", "Fra AB: Møde & fest\r\n100%"),
            "http://gw:9501/api?action=sendmessage&username=skole&password=p%26w%20d"
            "&recipient=20304051%2C%2B4520304053&messagedata=Fra%20AB%3A%20M%F8de%20%26%20fest%0D%0A100%25");
  // With no "username=" in the base, the user follows the whole base. An empty password still
  // writes "password=".
  EXPECT_EQ(messaging::gatewayUrl("http://gw/send?", "u", "", "1", "x"),
            "http://gw/send?u&password=&recipient=1&messagedata=x");
}

TEST(GatewayUrl, OnlyAUrlNamesTheHttpGateway) {
  // The scheme is matched without case. An address that merely contains "api" is not a gateway.
  EXPECT_TRUE(messaging::isHttpGateway("http://gw:9501/api?username="));
  EXPECT_TRUE(messaging::isHttpGateway("HTTPS://GW/API?USERNAME="));
  EXPECT_FALSE(messaging::isHttpGateway("sms@gateway.example"));
  EXPECT_FALSE(messaging::isHttpGateway("a@api.example;b@x"));
}

TEST(GatewayReport, AcceptedNumbersAndFailures) {
  const std::string reply =
      "<corpus><acceptreport><statuscode>0</statuscode><statusmessage>Message accepted</statusmessage>"
      "<recipient>20304051</recipient><messageid>1</messageid></acceptreport>"
      "<acceptreport><statuscode>0</statuscode><recipient>20304053</recipient></acceptreport>"
      "<acceptreport><statuscode>7</statuscode><recipient>2030<b></recipient></acceptreport></corpus>";
  // Recipients with statuscode 0 are listed; any other code only adds to the failure count, so
  // "2030<b>" never reaches the page. A reply without reports, or an empty reply, gives "".
  EXPECT_EQ(messaging::gatewayReport(reply),
            "<br>SMS sendt til følgende numre :<br>20304051<br>20304053<br>Ialt 1 fejlede<br>");
  EXPECT_EQ(messaging::gatewayReport("OK"), "");
  EXPECT_EQ(messaging::gatewayReport(""), "");
}

}  // namespace
