// Teacher and class loans: the class-loan table of a teacher or a class (with recall
// choices per class and book in two of its modes), the store of those choices, and the
// plain title lists of one teacher and of one class.
#include "pages/lookup/teacher_loans.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "data/db.h"
#include "data/quote.h"
#include "frame/access.h"
#include "frame/html.h"
#include "frame/query_table.h"
#include "frame/registry.h"
#include "frame/workflow.h"
#include "pages/lookup/lookup_common.h"

namespace lookup {

RecallChoice splitRecallField(std::string_view line) {
  RecallChoice r;
  size_t eq = line.rfind('=');
  std::string_view name = line;
  if (eq != std::string_view::npos) {
    r.choice = std::string(line.substr(eq + 1));
    name = line.substr(0, eq);
  }
  size_t amp = name.rfind('&');
  if (amp == std::string_view::npos) {
    r.holdnr = std::string(name);
    return r;
  }
  r.holdnr = std::string(name.substr(0, amp));
  r.bognummer = std::string(name.substr(amp + 1));
  return r;
}

std::optional<std::string> statusOfChoice(std::string_view choice, std::string_view fag) {
  if (choice == "0") return std::string();
  if (choice == "1") return std::string("AL");
  if (choice == "2") return data::upperDanish(fag);
  return std::nullopt;
}

bool isFixedStatus(std::string_view status) { return status == "AX" || status == "AF"; }

bool isOrderedStatus(std::string_view status) { return status == "BS"; }

} // namespace lookup

namespace {

using frame::TWebModule1;

bool isBookNumber(const std::string& s) {
  if (s.empty() || s.size() > 18) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// QueryLaerer, one line per row: request set-up and the before-open hook replace lines
// 5, 6 and 8. Parameters: Laerer, hold, hold.
const char* const kQueryLaerer[] = {
    "select",
    " hold2win.lærer,",
    "hold2win.holdnr,",
    "hold2win.bognummer,",
    "bog2.titel, hold2win.hjemkaldt,hold2win.hjemdato,bog2.ebog,",
    "hold2win.fag  , hold2win.status as Hjemkaldt_fra",
    "from hold2win,bog2",
    "where ",
    "  (upper(hold2win.Lærer) like \"%\"+upper(:Laerer)+\"%\" or ( hold2win.lærer is null and :hold <>\"\" ))",
    "  AND upper(hold2win.holdnr) like \"%\"+ upper(:hold) + \"%\"",
    "  AND hold2win.bognummer=bog2.bognummer",
    " ",
    "order by lærer,holdnr",
};

// Replaces lines of a query's text; parameter values are not kept.
void replaceSqlLines(data::Query& q, std::initializer_list<std::pair<size_t, std::string>> lines) {
  std::vector<std::string> text = q.sql();
  for (const auto& [index, line] : lines) text.at(index) = line;
  q.clearSql();
  for (std::string& line : text) q.addSql(std::move(line));
}

// Sets every parameter of that name (a name used twice is two parameters).
void setParamEverywhere(data::Query& q, std::string_view name, const std::string& value) {
  const std::vector<std::string> names = q.paramNames();
  for (size_t i = 0; i < names.size(); ++i)
    if (data::equalsIgnoreCase(names[i], name)) q.setParamAt(i, value);
}

// Before QueryLaerer opens. The form has set the first Laerer and the first hold; the
// second hold takes the same value. A teacher written "FAG:{initials}" (subject heads)
// asks for every class in the subjects that teacher is responsible for; with neither
// teacher nor class the query lists nothing.
void beforeOpenQueryLaerer(data::Query& q, bool subjectHeadRule) {
  std::string laerer = q.paramAt(0);
  const std::string hold = q.paramAt(1);
  if (subjectHeadRule && laerer.compare(0, 4, "FAG:") == 0) {
    laerer = laerer.substr(4);
    replaceSqlLines(q, {{6, "from hold2win,bog2,fag2"},
                        {8, "  upper(hold2win.Fag) = upper(fag2.forkortelse) and upper(fag2.ansvar) = "
                            "upper(:Laerer)"}});
  }
  if (laerer.empty() && hold.empty()) laerer = std::string(1, '\x03');
  setParamEverywhere(q, "Laerer", laerer);
  setParamEverywhere(q, "hold", hold);
}

// The recall-choice cell of "xz" mode for the row key K and the stored status V.
std::string recallChoiceCell(const std::string& key, const std::string& status) {
  if (status == "AF") return "Hjemkaldt: Kan ikke ændres";
  if (status == "AX") return "Fast hjemkaldt";
  if (lookup::isOrderedStatus(status)) return lookup::kOrderedCellText;
  const int state = status.empty() ? 0 : status == "AL" ? 1 : 2;
  static const char* const kLabels[] = {"Ingen", "Alle", "Ej fortsætter"};
  std::string cell;
  for (int n = 0; n < 3; ++n)
    cell += std::string("<input ") + (n == state ? "Checked " : "") + "type=\"radio\"  name=\"" + key + "\" value=\"" +
            std::to_string(n) + "\" >" + kLabels[n];
  return cell;
}

// /search_laerhold?{marker}: the classes and books of a teacher or a class. Marker "xx"
// is a plain list; "xy" adds recall checkboxes posted to /hjemkald with the teacher's web
// code; "xz" (and no marker) the legend and the recall choices posted to /lav_hjemkald.
std::string QueryTableProducer4(TWebModule1& m) {
  const std::string marker = m.queryLine(0);
  const bool xMarker = !marker.empty() && marker[0] == 'x';
  const bool recallMarker = xMarker && marker.size() >= 2 && (marker[1] == 'y' || marker[1] == 'z');

  m.session.sortTextInDanish();
  data::Query q(m.session);
  for (const char* line : kQueryLaerer) q.addSql(line);
  // With year-end recall closed the recall status is not selected.
  if (!m.settings.yearEndRecallOpen) replaceSqlLines(q, {{5, "hold2win.fag"}});

  frame::QueryTableProducer p = frame::makeQueryTableProducer(m, "QueryTableProducer4", q);
  bool subjectHeadRule = true;
  if (xMarker) {
    if (recallMarker) {
      replaceSqlLines(q, {{5, "hold2win.fag, hold2win.status as Hjemkaldes"}});
      p.columns.at(5).fieldName = "hjemkaldes";
    } else {
      replaceSqlLines(q, {{5, "hold2win.fag "}});
      p.columns.erase(p.columns.begin() + 5);
      subjectHeadRule = false;
    }
  }
  q.beforeOpen = [subjectHeadRule](data::Query& query) { beforeOpenQueryLaerer(query, subjectHeadRule); };

  const std::string& script = m.settings.scriptName;
  p.onCreateContent = [&](frame::QueryTableProducer& sender, bool&) {
    const frame::Fields& posted = m.request.contentFields();
    // The posted fields are shown as they came, all but the credentials.
    for (const std::string& line : posted.lines()) {
      const std::string name = line.substr(0, line.find('='));
      if (!data::equalsIgnoreCase(name, "password") && !data::equalsIgnoreCase(name, "masterpassword"))
        sender.header.push_back(frame::htmlEscape(line) + "<br>");
    }
    sender.tableAttributes.bgColor = m.settings.farve;
    if (m.queryCount() == 0 || marker == "xz") {
      sender.header.push_back(
          "<Table Width=\"90%\" CellSpacing=3 CellPadding=1 Border=1 " + m.settings.tableBackgroundAttr +
          "><tr><th colspan=4>Symboler:</th></tr><tr><td>Ingen:</td><td> Bogen hjemkaldes ikke fra nogen elever</td>");
      sender.header.push_back("<td>Alle:</td><td> Bogen hjemkaldes fra alle elever på holdet</td></tr>");
      sender.header.push_back(
          "<tr><td>Ej forts&aelig;tter: </td><td>Bogen hjemkaldes kun fra de elever, som ikke forts&aelig;tter med "
          "faget p&aring; et h&oslash;jere niveau</td>");
      sender.header.push_back(
          "<td>Fast hjemkaldt: </td><td>Bogen er fra bogdepotet fast hjemkaldt, og hjemkaldelsen kan ikke "
          "&aelig;ndres</td></tr>");
      // The recall choices carry the teacher (without a subject head's "FAG:") and the
      // credential this page received.
      std::string teacher = m.contentValue("Laerer");
      if (teacher.compare(0, 4, "FAG:") == 0) teacher = teacher.substr(4);
      sender.header.push_back("<form action=\"" + script + "/lav_hjemkald\" method=\"POST\">" +
                              frame::hiddenInput("Laerer", teacher) +
                              frame::hiddenInput("password", m.contentValue("password")));
      sender.footer.push_back("<input type=\"Submit\" Value=\"Godkend hjemkaldelser\"><br><br><br></body></html>");
    }
    if (m.queryCount() == 1 && marker == "xy") {
      const std::string initials = frame::valueOfLine(posted.line(0));
      sender.header.push_back("<Table Width=\"90%\" CellSpacing=3 CellPadding=1 Border=1><tr><th colspan=4></td>");
      sender.header.push_back("<form action=\"" + script + "/hjemkald\" method=\"POST\">");
      sender.header.push_back(
          "Angiv lærers web-kode  <input type=\"Password\" Name=\"Password\"><input type=\"Hidden\" Name=\"Laerer\" "
          "Value = \"" +
          frame::htmlEscape(initials) +
          "\"></th><th><input type=\"Submit\" Value=\"Godkend hjemkaldelser\"></th></Table>");
      sender.footer.push_back("<input type=\"Submit\" Value=\"Godkend hjemkaldelser\"></body></html>");
    }
  };

  // The row key "{holdnr}&{bognummer}" names the recall field of the row.
  std::string key;
  const std::string today = lookup::todayIso();
  const bool choices = m.queryCount() > 0 && marker == "xz";
  // A row's colour is the same in each of its cells: worked out at its first cell.
  int prefixRow = -1;
  std::string prefix;
  p.onFormatCell = [&](frame::QueryTableProducer&, int row, int column, std::string&, frame::HAlignKind&,
                       frame::VAlignKind&, std::string&, std::string& data) {
    if (row != prefixRow) {
      prefix = lookup::loanColourPrefix(q.field("ebog").asBoolean(), q.field("hjemkaldt").asBoolean(),
                                        lookup::isoDateOf(q.field("hjemdato")), today);
      prefixRow = row;
    }
    if (row > 0) {
      if (column == 1) key = q.field("holdnr").asString();
      if (column == 2) key += "&" + q.field("bognummer").asString();
      if (column == 5) {
        const std::string name = frame::htmlEscape(key);  // from the raw fields, escaped once
        data = choices ? recallChoiceCell(name, data) : "<input type=\"checkbox\"  name=\"" + name + "\" >";
      }
    }
    data = prefix + data;
  };
  return p.content(&m.request);
}

// The action's own handler: the table made by the producer is the page.
void WebModule1ActionSearchLaererAction(TWebModule1&, bool&) {}

// /lav_hjemkald: stores the recall choice of every posted class and book (a loan the
// depot has fixed or one ordered and not yet handed out keeps its status). When something
// was stored the answer is an alert that returns to the table; otherwise the echo of the
// posted fields shows what could not be matched.
void WebModule1ActionHjemkaldAction(TWebModule1& m, bool&) {
  // The frame has checked the credential of the posted teacher; the teacher's line is
  // not a choice.
  std::vector<std::string> lines;
  for (const std::string& line : m.request.contentFields().lines())
    if (!data::equalsIgnoreCase(line.substr(0, line.find('=')), "Laerer")) lines.push_back(line);
  const frame::Fields fields(lines);
  if (fields.count() == 0) {
    m.response.content = "Record er væk";
    return;
  }
  // A choice for a class loan the teacher may not recall refuses them all.
  {
    data::Table loans(m.session, "hold2win.DB");
    loans.open();
    for (const std::string& line : lines) {
      const lookup::RecallChoice c = lookup::splitRecallField(line);
      if (c.holdnr.empty() || !isBookNumber(c.bognummer)) continue;
      if (!loans.locate("holdnr;bognummer", {c.holdnr, c.bognummer})) continue;
      if (frame::mayRecallClassLoan(m, m.actor.teacher, c.holdnr, loans.field("fag").asString())) continue;
      m.response.content = frame::refuse(m, "Holdet er ikke et af lærerens hold - intet er gemt");
      return;
    }
  }
  // All choices or none: a depot that cannot be written fails the request with the
  // error page and keeps none of the posted choices.
  data::Transaction tx(m.session);
  data::Table hold2win(m.session, "hold2win.DB");
  hold2win.open();
  std::string page = "Fejl: " + std::to_string(fields.count());
  bool stored = false;
  const std::string today = lookup::todayIso();
  for (const std::string& line : fields.lines()) {
    const lookup::RecallChoice c = lookup::splitRecallField(line);
    page += frame::htmlEscape(line) + "******" + frame::htmlEscape(c.holdnr) + "*" + frame::htmlEscape(c.bognummer) +
            "*" + frame::htmlEscape(c.choice) + "<br>";
    if (c.holdnr.empty() || !isBookNumber(c.bognummer)) continue;
    if (!hold2win.locate("holdnr;bognummer", {c.holdnr, c.bognummer})) continue;
    const std::optional<std::string> status = lookup::statusOfChoice(c.choice, hold2win.field("fag").asString());
    if (!status) continue;
    const std::string old = hold2win.field("status").asString();
    if (lookup::isFixedStatus(old) || lookup::isOrderedStatus(old)) continue;
    hold2win.edit();
    if (old != *status) hold2win.setField("aendret", today);
    hold2win.setField("status", *status);
    hold2win.post();
    stored = true;
  }
  tx.commit();
  if (stored)
    page = "<script language=\"javascript\"> alert(\"Hjemkaldelser registreret\")\r history.go(-1)  </script>";
  m.response.content = page;
}

// /RecordLaerer?{initials}: the titles a teacher has handed out, class by class.
void ActionRecordLaerer(TWebModule1& m, bool&) {
  if (m.queryCount() == 0) {
    m.response.content = "Record not found";
    return;
  }
  const std::string initials = m.queryLine(0);
  m.session.sortTextInDanish();
  data::Query q(m.session);
  q.addSql("select hold2win.holdnr,hold2win.fag, hold2win.bognummer,bog2.titel from bog2,hold2win where Lærer=\"" +
           data::quoteSql(initials) + "\" and bog2.bognummer=hold2win.bognummer order by holdnr");
  q.open();
  std::string page = frame::headerBlock(m, 60, true, "Titler udleveret til hold af f&oslash;lgende l&aelig;rer ", "",
                                        "Initialer: " + frame::htmlEscape(initials), "");
  page += "<BR><table border width=60% bgcolor=\"" + m.settings.farve +
          "\">\r<tr><td>   Hold    </td><td>   Fag   </td><td>   Bognummer   </td><td>   Titel                  "
          "</td></tr><tr>";
  for (; !q.eof(); q.next()) {
    const std::string holdnr = q.field(size_t(0)).asString();
    page += "<tr><td><a HREF=\"" + m.settings.scriptName + "/recordhold?" +
            frame::htmlEscape(frame::encodeSpaces(holdnr)) + "\">" + frame::htmlEscape(holdnr) + "</a></td>\r";
    for (size_t i = 1; i < q.fieldCount(); ++i) page += "<td>" + frame::htmlEscape(q.field(i).asString()) + "</td>\r";
    page += "</tr>";
  }
  page += "</table><BR>" + lookup::pageFoot(m);
  m.response.content = page;
}

// /recordhold?{class}: the titles a class has been given, teacher by teacher.
void WebModule1ActionRecordHoldOversigtAction(TWebModule1& m, bool&) {
  if (m.queryCount() == 0) {
    m.response.content = "Record not found";
    return;
  }
  const std::string holdnr = m.queryLine(0);
  m.session.sortTextInDanish();
  data::Query q(m.session);
  q.addSql("select hold2win.lærer,hold2win.fag, hold2win.bognummer,bog2.titel from bog2,hold2win where "
           "hold2win.holdnr=\"" +
           data::quoteSql(holdnr) + "\" and bog2.bognummer=hold2win.bognummer order by lærer");
  q.open();
  std::string page =
      frame::headerBlock(m, 60, true, "Nedenst&aring;ende hold har f&aring;et udleveret f&oslash;lgende titler", "",
                         "Holdnavn: " + frame::htmlEscape(holdnr), "");
  page += "<BR><table border width=60% bgcolor=\"" + m.settings.farve +
          "\">\r<tr><td>   Lærer    </td><td>   Fag   </td><td>   Bognummer   </td><td>   Titel  </td></tr><tr>";
  for (; !q.eof(); q.next()) {
    const std::string laerer = q.field(size_t(0)).asString();
    page += "<td><a HREF=\"" + m.settings.scriptName + "/recordlaerer?" + frame::htmlEscape(laerer) + "\">" +
            frame::htmlEscape(laerer) + "</a></td>\r";
    for (size_t i = 1; i < q.fieldCount(); ++i) page += "<td>" + frame::htmlEscape(q.field(i).asString()) + "</td>\r";
    page += "</tr>";
  }
  page += "</table><BR>" + lookup::pageFoot(m);
  m.response.content = page;
}

const frame::PageRegistration
    kRegistration({{"QueryTableProducer4", &QueryTableProducer4}},
                  {{"WebModule1ActionSearchLaererAction", &WebModule1ActionSearchLaererAction},
                   {"WebModule1ActionHjemkaldAction", &WebModule1ActionHjemkaldAction},
                   {"ActionRecordLaerer", &ActionRecordLaerer},
                   {"WebModule1ActionRecordHoldOversigtAction", &WebModule1ActionRecordHoldOversigtAction}},
                  {});

} // namespace
