// Teacher and class loans: the class-loan table of a teacher or a class (with recall
// choices per class and book in two of its modes), the store of those choices, and the
// plain title lists of one teacher and of one class.
#include "pages/lookup/teacher_loans.h"

#include <string>

#include "data/db.h"
#include "data/quote.h"
#include "frame/html.h"
#include "frame/registry.h"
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

}  // namespace lookup

namespace {

using frame::TWebModule1;

bool isBookNumber(const std::string& s) {
  if (s.empty() || s.size() > 18) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// Statuses the depot has fixed; the web never changes them.
bool isFixedStatus(const std::string& status) { return status == "AX" || status == "AF"; }

// /lav_hjemkald: stores the recall choice of every posted class and book. When something
// was stored the answer is an alert that returns to the table; otherwise the echo of the
// posted fields shows what could not be matched.
void WebModule1ActionHjemkaldAction(TWebModule1& m, bool&) {
  const frame::Fields& fields = m.request.contentFields();
  if (fields.count() == 0) {
    m.response.content = "Record er væk";
    return;
  }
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
    if (isFixedStatus(old)) continue;
    hold2win.edit();
    if (old != *status) hold2win.setField("aendret", today);
    hold2win.setField("status", *status);
    hold2win.post();
    stored = true;
  }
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
  data::Query q(m.session);
  q.addSql(
      "select hold2win.holdnr,hold2win.fag, hold2win.bognummer,bog2.titel from bog2,hold2win where Lærer=\"" +
      data::quoteSql(initials) + "\" and bog2.bognummer=hold2win.bognummer order by holdnr");
  q.open();
  std::string page =
      frame::headerBlock(m, 60, true, "Titler udleveret til hold af f&oslash;lgende l&aelig;rer ", "",
                         "Initialer: " + frame::htmlEscape(initials), "");
  page += "<BR><table border width=60% bgcolor=\"" + m.settings.farve +
          "\">\r<tr><td>   Hold    </td><td>   Fag   </td><td>   Bognummer   </td><td>   Titel                  "
          "</td></tr><tr>";
  for (; !q.eof(); q.next()) {
    const std::string holdnr = q.field(size_t(0)).asString();
    page += "<tr><td><a HREF=\"" + m.settings.scriptName + "/recordhold?" + frame::encodeSpaces(holdnr) + "\">" +
            holdnr + "</a></td>\r";
    for (size_t i = 1; i < q.fieldCount(); ++i) page += "<td>" + q.field(i).asString() + "</td>\r";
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
  data::Query q(m.session);
  q.addSql(
      "select hold2win.lærer,hold2win.fag, hold2win.bognummer,bog2.titel from bog2,hold2win where "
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
    page += "<td><a HREF=\"" + m.settings.scriptName + "/recordlaerer?" + laerer + "\">" + laerer + "</a></td>\r";
    for (size_t i = 1; i < q.fieldCount(); ++i) page += "<td>" + q.field(i).asString() + "</td>\r";
    page += "</tr>";
  }
  page += "</table><BR>" + lookup::pageFoot(m);
  m.response.content = page;
}

const frame::PageRegistration kRegistration(
    {},
    {{"WebModule1ActionHjemkaldAction", &WebModule1ActionHjemkaldAction},
     {"ActionRecordLaerer", &ActionRecordLaerer},
     {"WebModule1ActionRecordHoldOversigtAction", &WebModule1ActionRecordHoldOversigtAction}},
    {});

}  // namespace
