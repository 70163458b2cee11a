// Book lookup: which classes and which students hold a title. The two title searches
// list matching titles as query tables whose book numbers link on; /recordbog lists the
// classes that hold one title, /recordbogElev its single borrowers, and /direkte gives
// plain quoted title lines to outside programs. Nothing here writes to the depot.
#include <cstdlib>
#include <string>

#include "data/db.h"
#include "data/quote.h"
#include "frame/html.h"
#include "frame/query_table.h"
#include "frame/registry.h"
#include "pages/lookup/book_holders.h"
#include "pages/lookup/lookup_common.h"

namespace {

using frame::TWebModule1;

const char* const kBlue = "<font color=\"#0000FF\" >";
const char* const kRed = "<font color=\"#FF0000\" >";

// QueryBog: titles by number, or by parts of title, author and subject. Parameters in
// order: bognr, Titel, Titel, Forfatter, Forfatter, fag, fag, sort.
void setQueryBog(data::Query& q) {
  q.clearSql();
  q.addSql("SELECT b.bognummer, b.titel, b.forfatter, b.antal as udlånte, b.total, b.total-b.antal as rest, "
           "b.bognummer as bestil FROM bog2.DB b");
  q.addSql("WHERE b.bognummer= :bognr OR ( (upper(b.titel) like \"%\"+ upper( :Titel) +\"%\" or ((b.titel is null) and "
           "( :Titel = \"\") ) )");
  q.addSql(
      "AND ( (upper(b.forfatter) like \"%\"+ upper( :Forfatter) +\"%\") or ((b.forfatter is null) and ( :Forfatter "
      "= \"\" ) ) )");
  q.addSql("AND ( (upper(b.fag) like \"%\"+ upper( :fag) +\"%\") or ( (b.fag is null) and ( :fag = \"\") ) ) ) and 5<> "
           ":sort");
}

// Before QueryBog opens: the form has set the first parameter of each name. The second
// Titel, Forfatter and fag take the same value (a blank field also finds titles that
// lack that part); an empty number becomes 0; with title, author and subject all empty
// the first subject becomes a character no subject holds, so an empty search lists no
// title that has a subject; Sort adds its ordering.
void beforeOpenQueryBog(data::Query& q) {
  for (size_t first : {1, 3, 5}) q.setParamAt(first + 1, q.paramAt(first));
  if (q.paramAt(0).empty()) q.setParam("bognr", int64_t(0));
  if (q.paramAt(1).empty() && q.paramAt(3).empty() && q.paramAt(5).empty()) q.setParamAt(5, std::string(1, '\x03'));
  const std::string sortText = q.paramAt(7);
  int64_t sort = 0;
  if (!sortText.empty()) {
    char* end = nullptr;
    sort = std::strtoll(sortText.c_str(), &end, 10);
    if (*end != '\0') return; // not a number: no ordering
  }
  q.setParam("sort", sort);
  std::string line = lookup::bookSortLine(sort);
  if (!line.empty()) q.addSql(line);
}

// The two title tables; their book numbers link to `numberLink` and their last column to
// `orderLink` (the paths with "?" and whatever follows the number).
std::string produceTitleTable(TWebModule1& m, const char* producerName, std::string numberLink,
                              std::string numberSuffix, std::string orderLink) {
  m.session.sortTextInDanish();  // by title or author unless the form asks for numbers
  data::Query q(m.session);
  setQueryBog(q);
  q.beforeOpen = beforeOpenQueryBog;
  frame::QueryTableProducer p = frame::makeQueryTableProducer(m, producerName, q);
  const std::string& script = m.settings.scriptName;
  p.onCreateContent = [&m](frame::QueryTableProducer& sender, bool&) {
    sender.tableAttributes.bgColor = m.settings.farve;
  };
  p.onFormatCell = [&](frame::QueryTableProducer&, int row, int column, std::string&, frame::HAlignKind&,
                       frame::VAlignKind&, std::string&, std::string& data) {
    if (row == 0) return;
    if (column == 0)
      data = "<a HREF=\"" + script + numberLink + data + numberSuffix + "\">" + data + "</a>\r";
    else if (column == 6)
      data = "<a HREF=\"" + script + orderLink + data + "\">" + data + "</a>\r";
  };
  return p.content(&m.request);
}

// /searchbog_hold: titles whose numbers lead to the classes that hold them.
std::string QueryTableProducer2(TWebModule1& m) {
  return produceTitleTable(m, "QueryTableProducer2", "/recordbog?", "", "/form_bestil?");
}

// /searchbog_elever: titles whose numbers lead to their single borrowers.
std::string QueryTableProducer3(TWebModule1& m) {
  return produceTitleTable(m, "QueryTableProducer3", "/recordbogelev?", "&Alle", "/password1?");
}

// /recordbog?{bognummer}: the classes that hold the title, each with the number of its
// students that have a copy, coloured by recall state.
void WebModule1ActionRecordBogAction(TWebModule1& m, bool&) {
  if (m.queryCount() == 0) {
    m.response.content = "Record not found";
    return;
  }
  const std::string book = m.queryLine(0);
  const std::string& script = m.settings.scriptName;
  data::Query q(m.session);
  q.addSql("select bog2.bognummer,bog2.titel,hold2win.holdnr,count(elev2.elevnr) as antal,hold2win.lærer,hold2win.fag, "
           "hold2win.hjemkaldt, hold2win.hjemdato, bog2.antal,bog2.ebog as ialt_udlånt  ");
  for (std::string& line : lookup::classLoansSql(book, !lookup::classesSpanEntries(m.session, book)))
    q.addSql(std::move(line));
  q.addSql("group by bog2.bognummer,bog2.titel,hold2win.holdnr,hold2win.lærer,hold2win.fag,hold2win.hjemkaldt, "
           "hold2win.hjemdato, hold2win.uddato,bog2.antal, bog2.ebog ");
  q.addSql("order by bog2.bognummer");
  q.open();

  // Fields by position: two of them are called "antal".
  enum { kHoldnr = 2, kLaerer = 4, kHjemkaldt = 6, kHjemdato = 7, kEbog = 9 };
  std::string page = frame::headerBlock(m, 300, false, "Hold der har f&oslash;lgende titel", "",
                                        frame::htmlEscape(q.field(size_t(1)).asString()),
                                        "Bognr : " + frame::htmlEscape(book));
  page += "<BR><table border width=300 bgcolor=\"" + m.settings.farve +
          "\">\r<tr><td>   Hold    </td><td> Udlånt på holdet </td><td>   L&aelig;rer   </td><td>   Fag   "
          "</td><td> Ialt udlånt </td></tr>";
  const std::string today = lookup::todayIso();
  for (; !q.eof(); q.next()) {
    const std::string prefix =
        lookup::loanColourPrefix(q.field(size_t(kEbog)).asBoolean(), q.field(size_t(kHjemkaldt)).asBoolean(),
                                 lookup::isoDateOf(q.field(size_t(kHjemdato))), today);
    page += "<tr>";
    for (size_t i = kHoldnr; i < q.fieldCount(); ++i) {
      if (i == kHjemkaldt) continue;
      const std::string raw = q.field(i).asString();
      const std::string v = frame::htmlEscape(raw);
      if (i == kHoldnr)
        page += "<td><a HREF=\"" + script + "/recordhold?" + frame::htmlEscape(frame::encodeSpaces(raw)) + "\">" +
                prefix + v + "</a></td>\r";
      else if (i == kLaerer)
        page += "<td><a HREF=\"" + script + "/recordlaerer?" + v + "\">" + prefix + v + "</a></td>\r";
      else
        page += "<td>" + prefix + v + "</td>\r";
    }
    page += "</tr>";
  }
  page += "</table><BR>" + lookup::pageFoot(m);
  m.response.content = page;
}

// /recordbogElev?{bognummer}&Alle (every borrower) or &Hjemkaldte (only recalled copies).
void WebModule1ActionRecordBogElevAction(TWebModule1& m, bool&) {
  if (m.queryCount() == 0) {
    m.response.content = "Record er ikke fundet";
    return;
  }
  const std::string book = m.queryLine(0);
  const std::string view = m.queryLine(1);
  const std::string& script = m.settings.scriptName;
  const std::string& name = m.settings.studentNameExpr;
  m.session.sortTextInDanish();
  data::Query q(m.session);
  if (view == "Hjemkaldte")
    q.addSql("select ud2.bognummer, bog2.titel,elev2.elevnr, " + name +
             "+\", \"+elev2.stamklasse as navn, ud2.afleveres, ud2.ebog from bog2,elev2,ud2 where bognummer=\"" +
             data::quoteSql(book) +
             "\" and bog2.bognummer=ud2.bognummer and elev2.elevnr=ud2.elevnummer and ud2.afleveres is not null "
             "order by navn");
  else
    q.addSql("select ud2.bognummer, bog2.titel,elev2.elevnr, " + name +
             "+\", \"+elev2.stamklasse as navn, ud2.afleveres,ud2.ebog from bog2,elev2,ud2 where bognummer=\"" +
             data::quoteSql(book) +
             "\" and bog2.bognummer=ud2.bognummer and elev2.elevnr=ud2.elevnummer order by navn");
  q.open();

  const std::string shownBook = frame::htmlEscape(book);
  std::string page = frame::headerBlock(m, 60, true, "Elever der har f&oslash;lgende titel", "",
                                        frame::htmlEscape(q.field(size_t(1)).asString()), "Bognr : " + shownBook);
  page += "<BR>";
  if (view == "Alle")
    page += "<a HREF=\"" + script + "/recordbogelev?" + shownBook + "&Hjemkaldte\">Vis kun hjemkaldte</a>";
  else
    page += "<a HREF=\"" + script + "/recordbogelev?" + shownBook + "&Alle\">Vis alle udlån</a>";
  page += "<table width=60% border bgcolor=\"" + m.settings.farve +
          "\">\r<tr><td>   Elevnr    </td><td>   Navn   </td><td>   Hjemkaldt   </td></tr><tr>";
  int recalled = 0;
  for (; !q.eof(); q.next()) {
    std::string prefix;
    if (q.field("ebog").asBoolean()) {
      prefix = kBlue;
    } else if (!q.field("afleveres").asString().empty()) {
      prefix = kRed;
      ++recalled;
    }
    for (size_t i = 2; i < q.fieldCount(); ++i)
      page += "<td>" + prefix + frame::htmlEscape(q.field(i).asString()) + "</td>\r";
    page += "</tr>";
  }
  page += "</table><BR>";
  if (recalled > 0)
    page += "<H1><Font color=\"#FF0000\">Ialt " + std::to_string(recalled) + " eksemplarer er hjemkaldte</H1></blink>";
  page += lookup::pageFoot(m);
  m.response.content = page;
}

// Where a book number stands in the order of a walk along it, as SQLite orders stored
// values (blank, numbers by value, texts and blobs byte by byte; PostgreSQL's are numbers
// only); 0 where the two are equal as "=" finds them.
int compareBookNumbers(const data::Value& a, const data::Value& b) {
  using Kind = data::Value::Kind;
  auto rank = [](Kind k) {
    return k == Kind::Null ? 0 : k == Kind::Integer || k == Kind::Float ? 1 : k == Kind::Text ? 2 : 3;
  };
  const int ra = rank(a.kind), rb = rank(b.kind);
  if (ra != rb) return ra < rb ? -1 : 1;
  if (ra == 0) return 0;
  if (ra == 1) {
    if (a.kind == Kind::Integer && b.kind == Kind::Integer) return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
    const long double x = a.kind == Kind::Integer ? (long double)a.i : a.d;
    const long double y = b.kind == Kind::Integer ? (long double)b.i : b.d;
    return x < y ? -1 : x > y ? 1 : 0;
  }
  const int c = a.s.compare(b.s);  // byte by byte, as unsigned bytes
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// /direkte?{titel}&{forfatter}&{fag}: one line of quoted values per matching title, for
// programs outside the depot. The three values are LIKE patterns whose wildcards the
// caller writes. Each title's number of loans is read from the count the depot keeps per
// book number (a title without loans has none: 0), in the order of the title columns.
void WebModule1DirekteopslagAction(TWebModule1& m, bool&) {
  if (m.queryCount() == 0) {
    m.response.content = "Record not found";
    return;
  }
  // A pattern of "%" alone holds for every value that is not blank: no need to upper-case
  // each title's texts for it.
  auto matches = [](const char* column, const std::string& pattern) {
    if (pattern == "%") return std::string(column) + " is not null";
    return "upper(" + std::string(column) + ") like upper(\"" + data::quoteSql(pattern) + "\")";
  };
  std::string& out = m.response.content;
  out.clear();
  // The kept counts in the order of their book numbers, read beside the titles: the titles
  // with a number come in the same order, so each title's count is found by walking on,
  // instead of a look-up per title. A title without a number has no count.
  data::Query counts(m.session);
  counts.addSql("select wm_bogudlaan.bognummer, wm_bogudlaan.antal from wm_bogudlaan order by wm_bogudlaan.bognummer");
  counts.openForward();
  // The depot keeps a book number to one title, so titles tie on it only where it is
  // missing. Those titles come first (a missing value sorts first), ordered by their other
  // columns; every other title follows in the order of its number alone, read along the
  // number's index without sorting.
  auto list = [&](const char* number, const char* order) {
    data::Query q(m.session);
    q.addSql("select bog2.bognummer,bog2.titel,bog2.forfatter, bog2.fag, bog2.total from bog2 ");
    q.addSql("where " + matches("bog2.titel", m.queryLine(0)));
    q.addSql("and " + matches("bog2.forfatter", m.queryLine(1)));
    q.addSql("and " + matches("bog2.fag", m.queryLine(2)));
    q.addSql(std::string("and bog2.bognummer ") + number);
    q.addSql(order);
    for (q.openForward(); !q.eof(); q.next()) {
      const data::Value& book = q.field(0).value();
      while (!counts.eof() && compareBookNumbers(counts.field(0).value(), book) < 0) counts.next();
      for (size_t i = 0; i < 4; ++i) {
        out += '"';
        q.field(i).appendString(out);
        out += "\",";
      }
      out += '"';
      if (!book.isNull() && !counts.eof() && compareBookNumbers(counts.field(0).value(), book) == 0 &&
          !counts.field(1).isNull())
        counts.field(1).appendString(out);
      else
        out += '0';
      out += "\",\"";
      q.field(4).appendString(out);
      out += "\"<br>";
    }
  };
  list("is null", "order by bog2.titel,bog2.forfatter, bog2.fag,bog2.total ");
  list("is not null", "order by bog2.bognummer ");
}

const frame::PageRegistration
    kRegistration({{"QueryTableProducer2", &QueryTableProducer2}, {"QueryTableProducer3", &QueryTableProducer3}},
                  {{"WebModule1ActionRecordBogAction", &WebModule1ActionRecordBogAction},
                   {"WebModule1ActionRecordBogElevAction", &WebModule1ActionRecordBogElevAction},
                   {"WebModule1DirekteopslagAction", &WebModule1DirekteopslagAction}},
                  {});

} // namespace
