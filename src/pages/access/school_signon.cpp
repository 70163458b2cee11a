// Hand-over pages for the school administration systems. A Ludus link
// (/ludus?SIGN&PAGE&USER) and a Lectio link (/lectio?CODED&ANY&USER) open a small page
// that posts the user's identity to a start page or straight to a function after a
// short delay.
#include "data/db.h"
#include "frame/access.h"
#include "frame/common_tags.h"
#include "frame/encoding.h"
#include "frame/html.h"
#include "frame/registry.h"
#include "frame/templates.h"

namespace {

using frame::htmlEscape;
using frame::TWebModule1;

constexpr const char* kVersionsdato = "08.10.2007";

// ---------------------------------------------------------------------------------
// Ludus

// The link's first piece must begin with the depot's signature (ftp.LMS_sign, first
// row). A depot without a signature accepts no link: Ludus opens nothing until the
// school has set one.
bool ludusSignatureHolds(TWebModule1& m) {
  if (m.queryCount() == 0) return false;
  data::Table t(m.session, "ftp");
  t.open();
  t.first();
  const std::string sign = t.eof() ? std::string() : t.field("LMS_sign").asString();
  t.close();
  return !sign.empty() && m.queryLine(0).compare(0, sign.size(), sign) == 0;
}

// USER of the link: line 2 when the signature holds.
std::string ludusUser(TWebModule1& m) {
  if (m.queryCount() < 3 || !ludusSignatureHolds(m)) return {};
  return m.queryLine(2);
}

// The student number of USER: by user name (without case), else by student number.
std::optional<std::string> ludusStudent(TWebModule1& m, const std::string& user) {
  data::Table t(m.session, "elev2.DB");
  t.open();
  bool found = t.locate("bruger", {user}, true);
  if (!found) {
    char* end = nullptr;
    long long n = std::strtoll(user.c_str(), &end, 10);
    if (user.empty() || !end || *end) n = 0;
    found = t.locate("elevnr", {std::to_string(n)});
  }
  if (!found) return std::nullopt;
  return t.field("elevnr").asString();
}

// The path the hand-over page posts to: "ludus_" + PAGE, the student loan list for
// ELEVLAAN, the Ludus start page for HOVEDMENU; a student gets "?NUMBER&Alle". The
// page name from the link is HTML-escaped, the rest is the program's own text.
std::string ludusTarget(TWebModule1& m) {
  if (m.queryCount() < 2) return {};
  std::string page = "ludus_" + m.queryLine(1);
  const std::string upper = data::upperDanish(page);
  if (upper == "LUDUS_ELEVLAAN") page = "record";
  else if (upper == "LUDUS_HOVEDMENU") page = "startludus";
  else page = htmlEscape(page);
  const std::string user = ludusUser(m);
  if (user.empty()) return page + "?";
  if (auto elevnr = ludusStudent(m, user)) page += "?" + *elevnr + "&Alle";
  return page;
}

// A teacher's hand-over credential (initials compared exactly); USER itself for anyone
// else. The teacher's stored code never reaches the page.
std::string ludusPasswd(TWebModule1& m) {
  const std::string user = ludusUser(m);
  if (user.empty()) return {};
  m.session.removeAllPasswords();
  m.session.addPassword("bavo");
  data::Table t(m.session, "lptabel.db");
  t.open();
  if (t.locate("laerer", {user})) return frame::mintHandOver(m, t.field("laerer").asString());
  return user;
}

std::string PageProducerLudusHTMLTag(TWebModule1& m, const frame::Tag& tag) {
  const std::string& n = tag.name;
  if (n == "ordre") return ludusTarget(m);
  if (n == "passwd") return htmlEscape(ludusPasswd(m));
  if (n == "initialer" || n == "elevnr") return htmlEscape(ludusUser(m));
  return frame::sharedTag(m, tag, kVersionsdato).value_or("");
}

// The delay before the page posts itself comes from web_muno.ini when there is one.
std::string PageProducerLudus(TWebModule1& m) {
  return frame::produceTemplate(m, "PageProducerLudus", &PageProducerLudusHTMLTag,
                                [&m](std::vector<std::string>& lines) {
                                  if (m.settings.iniFound && lines.size() > 4) lines[4] = m.settings.ludusTimeoutLine;
                                });
}

// ---------------------------------------------------------------------------------
// Lectio

// The code hidden in the link's first piece: every seventh character (7, 14, 21, ...),
// each lowered by one. Works on the Windows-1252 characters the link was written in.
std::string lectioCode(std::string_view firstPiece) {
  const std::string bytes = frame::cp1252FromUtf8(firstPiece);
  std::string code;
  for (size_t pos = 7; pos <= bytes.size(); pos += 7) code += char(static_cast<unsigned char>(bytes[pos - 1]) - 1);
  return frame::utf8FromCp1252(code);
}

std::string lectioUser(TWebModule1& m) { return m.queryCount() > 2 ? m.queryLine(2) : std::string(); }

// What the Lectio page posts on as `masterpassword`: for the school code, the hand-over
// credential of the teacher USER names; for the code written backwards, a student's;
// nothing for any other code. The school code itself never reaches the page.
std::string lectioMasterpasswd(TWebModule1& m) {
  const std::string code = lectioCode(m.queryLine(0));
  const std::string user = lectioUser(m);
  const std::string& schoolCode = m.settings.lectiokode;
  if (schoolCode.empty() || user.empty()) return {};
  if (code == schoolCode) {
    m.session.removeAllPasswords();
    m.session.addPassword("bavo");
    data::Table t(m.session, "lptabel.db");
    t.open();
    return t.locate("laerer", {user}, true) ? frame::mintHandOver(m, t.field("laerer").asString()) : std::string();
  }
  if (code == std::string(schoolCode.rbegin(), schoolCode.rend())) return frame::mintHandOver(m, user, true);
  return {};
}

std::string PageProducerLectioHTMLTag(TWebModule1& m, const frame::Tag& tag) {
  const std::string& n = tag.name;
  if (n == "masterpasswd") return htmlEscape(lectioMasterpasswd(m));
  if (n == "ordre") return frame::isSchoolCode(m, lectioCode(m.queryLine(0))) ? "startlectio" : "startlectio_elev";
  if (n == "initialer" || n == "elevnr") return htmlEscape(lectioUser(m));
  return frame::sharedTag(m, tag, kVersionsdato).value_or("");
}

const frame::PageRegistration kRegistration({{"PageProducerLudus", &PageProducerLudus}}, {},
                                            {{"PageProducerLudus", &PageProducerLudusHTMLTag},
                                             {"PageProducerLectio", &PageProducerLectioHTMLTag}});

}  // namespace
