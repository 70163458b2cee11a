// The hand-over of web work to the depot's desktop system, behind the depot password
// (webparam.websmtpuser):
//  /laesbestil  every waiting web order and recall with the students of its sub-group,
//               and every individual loan, as one text of "key=value" items;
//  /sletbestil  removes one handled order (book number and class) with its sub-group;
//  /sletenkelt  removes one handled individual loan (student and book).
// The desktop system removes only what it has fetched. So that an order placed or changed
// between its fetch and its removal is never lost, each fetch notes the records it handed
// over (table webbestil_hentet), and /sletbestil removes only a row whose record is still
// one of those, title and class size aside: an order whose comment or sub-group changed in
// between stays and goes out again with the next fetch.
#include "pages/orders/depot_transfer.h"

#include <set>

#include "data/db.h"
#include "frame/audit.h"
#include "frame/html.h"
#include "frame/registry.h"
#include "pages/orders/confirmation.h"

namespace orders {

std::string exportValue(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\r' || c == '\n') {
      out += ' ';
    } else if (c == '<' && i + 3 < value.size() && (value[i + 1] == 'b' || value[i + 1] == 'B') &&
               (value[i + 2] == 'r' || value[i + 2] == 'R') && value[i + 3] == '>') {
      out += "&lt;";
    } else {
      out += c;
    }
  }
  return out;
}

std::string exportItem(std::string_view key, std::string_view value) {
  return "\"" + std::string(key) + "=" + exportValue(value) + "\"<BR>";
}

bool depotPasswordMatches(std::string_view posted, std::string_view stored) {
  return !stored.empty() && data::upperDanish(posted) == data::upperDanish(stored);
}

}  // namespace orders

namespace {

using frame::TWebModule1;

// Marker table of the rows handed over by the latest fetch.
const char* const kFetchedTable = "webbestil_hentet";

// The answer to a wrong depot password; the attempt is recorded.
std::string refusal(TWebModule1& m, const char* message) {
  audit::recordRefusal(m, "depot", message);
  return m.settings.stylesheetHead + "<body><table><tr><td><H1>" + message + "</td></tr></table></body>";
}

std::string postedField(TWebModule1& m, size_t i) {
  const std::vector<std::string>& lines = m.request.contentFields().lines();
  return i < lines.size() ? frame::valueOfLine(lines[i]) : std::string();
}

// Whether the posted text is the depot's password; the depot then acts in this request.
bool passwordAccepted(TWebModule1& m, const std::string& posted) {
  data::Table settings(m.session, "webparam.db");
  settings.open();
  const std::string stored = settings.hasField("websmtpuser") ? settings.field("websmtpuser").asString() : "";
  if (!orders::depotPasswordMatches(posted, stored)) return false;
  audit::setActor(m, "depot");
  return true;
}

// The export record of the waiting row the table stands on: every column, then, for an
// order to hand out, the students of its sub-group, then the end mark. This text is what
// the depot takes over. A removal must find the same record again, except for the title
// and the class size: the pages refresh those from the book and class registers when a
// teacher sends the same order again, and that does not make it another order.
struct ExportRecord {
  std::string text;      // as exported
  std::string identity;  // as a removal compares it
};

ExportRecord exportRecord(const data::Table& row, data::Query& subGroup) {
  ExportRecord r;
  for (size_t c = 0; c < row.fieldCount(); ++c) {
    const std::string item = orders::exportItem(row.fieldName(c), row.field(c).asString());
    r.text += item;
    if (!data::equalsIgnoreCase(row.fieldName(c), "titel") && !data::equalsIgnoreCase(row.fieldName(c), "antal"))
      r.identity += item;
  }
  std::string tail;
  if (row.field("Udlever").asBoolean()) {
    subGroup.setParam("laerer", row.field("laerer").asString());
    subGroup.setParam("hold", row.field("holdnavn").asString());
    subGroup.setParam("bognummer", int64_t(row.field("bognummer").asInteger()));
    subGroup.open();
    for (; !subGroup.eof(); subGroup.next())
      tail += orders::exportItem("Elevnr", subGroup.field("elevnummer").asString());
    subGroup.close();
  }
  tail += "\"Slutpost=nu\"<BR>";
  r.text += tail;
  r.identity += tail;
  return r;
}

// The students of one order's sub-group, by student number: the same group is always the
// same record, however its rows came and went.
void prepareSubGroupQuery(data::Query& subGroup) {
  subGroup.setSql(
      "select elevnummer from webbestil_elev where laerer = :laerer and hold = :hold and bognummer = :bognummer "
      "order by elevnummer");
}

// ------------------------------------------------------------------ /laesbestil

// The export: per web order its columns, the students of its sub-group when it is to be
// handed out, and "Slutpost"; then the individual loans; then "Slutenkelt".
void WebModule1Action_laesbestilAction(TWebModule1& m, bool&) {
  m.log("Startet");
  // The log says whether the password was right, never what was posted.
  const bool accepted = passwordAccepted(m, postedField(m, 0));
  m.log(accepted ? "Passwd korrekt" : "Passwd ikke korrekt");
  if (!accepted) {
    m.response.content = refusal(m, "Ikke korrekt password");
    return;
  }

  std::string out;
  data::Transaction tx(m.session);
  data::Table waiting(m.session, "webbestil.db");
  waiting.open();
  m.log("Webbestil åbnet");
  data::Query clear(m.session);
  clear.setSql(std::string("delete from ") + kFetchedTable);
  clear.execSql();
  data::Table fetched(m.session, kFetchedTable);
  fetched.open();

  data::Query subGroup(m.session);
  prepareSubGroupQuery(subGroup);
  for (waiting.first(); !waiting.eof(); waiting.next()) {
    const ExportRecord record = exportRecord(waiting, subGroup);
    out += record.text;
    fetched.appendRecord({data::Value::text(record.identity)});
  }

  data::Query loans(m.session);
  loans.setSql("select * from webbestil_elev where hold=\"EnkeltUd\"");
  loans.open();
  for (; !loans.eof(); loans.next()) {
    out += "\"EnkeltUd=nu\"<BR>";
    out += orders::exportItem("Elevnr", loans.field("elevnummer").asString());
    out += orders::exportItem("Bognr", loans.field("bognummer").asString());
    out += orders::exportItem("Laerer", loans.field("laerer").asString());
    out += orders::exportItem("Slutdato", loans.hasField("slutdato") ? loans.field("slutdato").asString() : "");
  }
  out += "\"Slutenkelt=nu\"<BR>";
  tx.commit();
  m.response.content = out;
}

// ------------------------------------------------------------------ /sletbestil

// Removes the first waiting row for the book and class whose record the depot fetched
// unchanged (each fetched record allows one removal), then the sub-group rows of that
// class and book that no waiting order of their teacher still needs.
void WebModule1Action_sletbestilAction(TWebModule1& m, bool&) {
  if (!passwordAccepted(m, postedField(m, 0))) {
    m.response.content = refusal(m, "Ikke korrekt password!");
    return;
  }
  const long long book = orders::requireInteger(postedField(m, 1));
  const std::string cls = postedField(m, 2);

  data::Transaction tx(m.session);
  data::Table fetched(m.session, kFetchedTable);
  fetched.open();

  auto isThisOrder = [&](const data::Table& t, const char* classColumn) {
    const data::Field b = t.field("bognummer");
    return !cls.empty() && t.field(classColumn).asString() == cls && !b.isNull() && b.asInteger() == book;
  };

  bool removed = false;
  std::set<std::string> stillWaiting;  // teachers with a waiting order for the class and book
  data::Query subGroup(m.session);
  prepareSubGroupQuery(subGroup);
  data::Table waiting(m.session, "webbestil.db");
  waiting.open();
  while (!waiting.eof()) {
    if (isThisOrder(waiting, "holdnavn")) {
      if (!removed && fetched.locate("post", {exportRecord(waiting, subGroup).identity})) {
        fetched.deleteRecord();
        waiting.deleteRecord();
        removed = true;
        continue;
      }
      if (waiting.field("Udlever").asBoolean()) stillWaiting.insert(waiting.field("laerer").asString());
    }
    waiting.next();
  }

  // Individual loans are removed by /sletenkelt only.
  if (cls != "EnkeltUd") {
    data::Table students(m.session, "webbestil_elev");
    students.open();
    while (!students.eof()) {
      if (isThisOrder(students, "hold") && !stillWaiting.count(students.field("laerer").asString()))
        students.deleteRecord();
      else
        students.next();
    }
  }
  tx.commit();
  m.response.content = removed ? "Slettet" : "Kunne ikke findes/slettes";
}

// ------------------------------------------------------------------ /sletenkelt

// Removes the individual-loan registration of the student and book. Only a row marked
// "EnkeltUd" is one: the student's row in an order's sub-group stays.
void WebModule1Action_sletenkeltAction(TWebModule1& m, bool&) {
  if (!passwordAccepted(m, postedField(m, 0))) {
    m.response.content = refusal(m, "Ikke korrekt password!");
    return;
  }
  const long long student = orders::requireInteger(postedField(m, 1));
  const long long book = orders::requireInteger(postedField(m, 2));
  data::Transaction tx(m.session);
  data::Table loans(m.session, "webbestil_elev");
  loans.open();
  const bool found =
      loans.locate("elevnummer;bognummer;hold", {std::to_string(student), std::to_string(book), "EnkeltUd"});
  if (found) loans.deleteRecord();
  tx.commit();
  m.response.content = found ? "Slettet" : "Kunne ikke findes/slettes";
}

const frame::PageRegistration kRegistration({},
                                            {{"WebModule1Action_laesbestilAction", &WebModule1Action_laesbestilAction},
                                             {"WebModule1Action_sletbestilAction", &WebModule1Action_sletbestilAction},
                                             {"WebModule1Action_sletenkeltAction", &WebModule1Action_sletenkeltAction}},
                                            {});

}  // namespace
