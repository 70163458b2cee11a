// Student loan lookup: "/search" finds students by number, user name or surname and
// lists them with links to "/record", the loan list of one student: every title with its
// return date, coloured for recalled books, e-books and copies reserved by a teacher,
// optionally with prices, and a warning when recalled books are overdue. Reads only.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <string>

#include "data/db.h"
#include "data/quote.h"
#include "frame/html.h"
#include "frame/query_table.h"
#include "frame/registry.h"
#include "pages/lookup/lookup_common.h"
#include "pages/lookup/student_loans.h"

namespace lookup {
namespace {

using frame::TWebModule1;

// Index of the first parameter of that name (letters compared without case), or -1.
int paramIndex(data::Query& q, std::string_view name) {
  const std::vector<std::string>& names = q.paramNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (data::equalsIgnoreCase(names[i], name)) return int(i);
  return -1;
}

// Strict integer text (optional sign, digits, blanks around), as the number parameter
// of the student search takes it.
bool parseInteger(const std::string& text, long long& out) {
  size_t b = text.find_first_not_of(' ');
  size_t e = text.find_last_not_of(' ');
  if (b == std::string::npos) return false;
  std::string t = text.substr(b, e - b + 1);
  size_t i = (t[0] == '-' || t[0] == '+') ? 1 : 0;
  if (i == t.size()) return false;
  for (size_t k = i; k < t.size(); ++k)
    if (t[k] < '0' || t[k] > '9') return false;
  errno = 0;
  out = std::strtoll(t.c_str(), nullptr, 10);
  return errno == 0;
}

// Thousands with ".", decimals with ",": 1234.5 -> "1.234,50". The digits are the
// correctly rounded ones printf's "%.2f" gives (std::to_chars writes the same, without
// printf's cost), cut at 63 characters as the page always has.
std::string danishAmount(double value) {
  char buf[400];
  const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed, 2);
  std::string digits(buf, std::min<size_t>(size_t(r.ptr - buf), 63));
  size_t dot = digits.find('.');
  std::string whole = digits.substr(0, dot), cents = digits.substr(dot + 1);
  std::string grouped;
  for (size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0) grouped += '.';
    grouped += whole[i];
  }
  return std::string(value < 0 ? "-" : "") + grouped + "," + cents;
}

}  // namespace

void Query1BeforeOpen(data::Query& q) {
  int nr = paramIndex(q, "elevnr");
  if (nr >= 0) {
    std::string text = q.paramAt(size_t(nr));
    long long value = 0;
    if (!text.empty() && !parseInteger(text, value))
      throw data::DbError("'" + text + "' is not a valid integer value");
    q.setParam("elevnr", int64_t(value));
  }
  int surname = paramIndex(q, "Efternavn");
  // A character no surname holds, so that an empty surname matches nobody.
  if (surname >= 0 && q.paramAt(size_t(surname)).empty()) q.setParamAt(size_t(surname), std::string(1, '\x03'));
}

std::string priceText(double value) {
  if (value == 0 || !std::isfinite(value)) return "kr. " + danishAmount(0);
  // Four significant digits, halves rounded away from zero. Fifteen digits first
  // ("1.23449999999999e+01"), so that 12.345 (stored as 12.34499...) rounds as it is written.
  char buf[64];
  const std::to_chars_result r =
      std::to_chars(buf, buf + sizeof buf - 1, std::fabs(value), std::chars_format::scientific, 14);
  *r.ptr = '\0';
  long long digits = (buf[0] - '0') * 1000 + (buf[2] - '0') * 100 + (buf[3] - '0') * 10 + (buf[4] - '0');
  if (buf[5] >= '5') ++digits;
  const int exponent = std::atoi(buf + 17);  // after "d.dddddddddddddde"
  double rounded = double(digits) * std::pow(10.0, exponent - 3);
  return "kr. " + danishAmount(value < 0 ? -rounded : rounded);
}

std::string recallWarning(const std::string& recallText, int overdue) {
  if (overdue <= 0) return {};
  if (recallText.empty())
    return "<H1><Font color=\"#FF0000\">De ialt " + std::to_string(overdue) +
           " hjemkaldte titler skal omg&aring;ende afleveres</H1>";
  std::string text = recallText;
  size_t at = data::upperDanish(text).find("#ANTAL");
  if (at != std::string::npos) text.replace(at, 6, std::to_string(overdue));
  return "<H1><Font color=\"#FF0000\">" + text + "</H1></blink>";
}

namespace {

// /search: the students whose number, user name or surname matches the posted form.
std::string QueryTableProducer1(TWebModule1& m) {
  data::Query query1(m.session);
  for (const char* line : {"SELECT ", "  elevnr,", "  fornavn,  ", "  efternavn,", "  klasse", "FROM elev2.DB",
                           "WHERE ", "  elevnr= :elevnr", "  OR upper(bruger) = upper(:cprtekst)",
                           "  OR upper(efternavn) like \"%\"+ upper( :Efternavn) +\"%\""})
    query1.addSql(line);
  query1.beforeOpen = Query1BeforeOpen;
  frame::QueryTableProducer p = frame::makeQueryTableProducer(m, "QueryTableProducer1", query1);
  p.readForward = true;
  p.formatColumns = {0};
  // QueryTableProducer1CreateContent: the table on the page colour.
  p.onCreateContent = [&m](frame::QueryTableProducer& sender, bool&) {
    sender.tableAttributes.bgColor = m.settings.farve;
  };
  // QueryTableProducer1FormatCell: the student number links to the loan list, all loans
  // or (when the search came from the recalled-books form) only recalled ones.
  const std::string mode = m.queryLine(0) == "hjemkaldte" ? "&Hjemkaldte" : "&Alle";
  p.onFormatCell = [&m, &mode](frame::QueryTableProducer&, int row, int column, std::string&, frame::HAlignKind&,
                               frame::VAlignKind&, std::string&, std::string& data) {
    if (row > 0 && column == 0) {
      const std::string number = data;  // a few digits: no room of its own
      data.assign("<a HREF=\"");
      data += m.settings.scriptName;
      data += "/record?";
      data += number;
      data += mode;
      data += "\">";
      data += number;
      data += "</a>\r";
    }
  };
  return p.content(&m.request);
}

// /record?N&Alle (every loan of student N), /record?N&Hjemkaldte or /record?N (only
// loans with a return date).
void RecordAction(TWebModule1& m, bool&) {
  if (m.queryCount() == 0) {
    m.response.content = "Record not found";
    return;
  }
  const std::string line0 = m.queryLine(0);
  const bool allLoans = m.queryCount() > 1 && m.queryLine(1) != "Hjemkaldte";
  std::string n = line0;
  if (!allLoans && n.find('&') != std::string::npos) n.resize(n.find('&'));
  const std::string& name = m.settings.studentNameExpr;

  data::Query q(m.session);
  if (allLoans)
    q.addSql("select " + name +
             "+\", \"+elev2.stamklasse as navn, bog2.bognummer,bog2.titel, ud2.afleveres, ud2.fixpris, bog2.pris, "
             "ud2.ebog, ud2.kvitlist, ud2.uddato from elev2,bog2,ud2 where elevnr=\"" +
             data::quoteSql(n) +
             "\" and bog2.bognummer=ud2.bognummer and elev2.elevnr=ud2.elevnummer order by bognummer");
  else
    q.addSql("select " + name +
             "+\", \"+elev2.stamklasse as navn, bog2.bognummer,bog2.titel, ud2.afleveres, ud2.fixpris,bog2.pris,"
             "ud2.ebog, ud2.kvitlist, ud2.uddato from elev2,bog2,ud2 where elevnr=\"" +
             data::quoteSql(n) +
             "\" and bog2.bognummer=ud2.bognummer and elev2.elevnr=ud2.elevnummer and ud2.afleveres is not null "
             "order by bognummer");
  q.open();

  const std::string& script = m.settings.scriptName;
  std::string page = frame::headerBlock(
      m, 60, true, "Elevudl&aring;n ",
      "Der gælder:  Rød: Hjemkaldt,    Blå: e-bog<BR>Kursiv: Reserveret af lærer, men endu ikke underskrevet af "
      "elev/kursist",
      q.eof() ? std::string() : frame::htmlEscape(q.field("navn").asString()), "Elevnr : " + frame::htmlEscape(line0));
  page += "<BR>";
  if (m.queryCount() == 2 && m.queryLine(1) == "Alle")
    page += "<a HREF=\"" + script + "/record?" + frame::htmlEscape(line0) + "&Hjemkaldte\">Vis kun hjemkaldte</a>";
  else
    page += "<a HREF=\"" + script + "/record?" + frame::htmlEscape(n) + "&Alle\">Vis alle udlån</a>";
  page += "<table width=60% border style=\"border-collapse:collapse\" " + m.settings.tableBackgroundAttr + ">\r";

  const std::string today = todayIso();
  int overdue = 0;
  for (; !q.eof(); q.next()) {
    std::string style, extra;
    const std::string returnDate = isoDateOf(q.field("afleveres"));
    if (q.field("ebog").asBoolean()) {
      style = "<p style=\"color:blue\">";
      extra = ";color:blue";
    } else if (!returnDate.empty() && today >= returnDate) {
      style = "<p style=\"color:red\">";
      extra = ";color:red";
      ++overdue;
    } else if (q.field("uddato").asString() == "01-01-1990") {
      style = "<p style=\"color:brown\">";
      extra = ";color:brown";
    }
    const std::string close = style.empty() ? "" : "</p>";
    if (q.field("kvitlist").asInteger() < 0) style += "<p style=\"font-style:italic" + extra + "\">";

    page += "<tr>";
    for (size_t i = 1; i <= 4; ++i)
      page += "<td>" + style + frame::htmlEscape(q.field(i).asString()) + close + "</td>\r";
    if (m.settings.showPrices) {
      data::Field fixpris = q.field("fixpris");
      double price = fixpris.isNull() ? q.field("pris").asFloat() : fixpris.asFloat();
      page += "<td align=right>" + style + priceText(price) + close + "</td>\r";
    }
    page += "</tr>";
  }
  page += "</table><BR>";
  page += recallWarning(m.settings.hjemkaldte, overdue);
  m.response.content = page;
}

const frame::PageRegistration kRegistration({{"QueryTableProducer1", &QueryTableProducer1}},
                                            {{"RecordAction", &RecordAction}}, {});

}  // namespace
}  // namespace lookup
