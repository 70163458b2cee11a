// Recalls and orders from the older forms, and the sub-group of an order:
//  /hjemkald         registers the recalls a teacher ticked in the class-loan list as
//                    `webbestil` rows with udlever false, for the depot to fetch;
//  /konfirmer        stores the comments of the orders of the normal-mode order receipt
//                    and shows the class's students for every order that is to go to part
//                    of the class only;
//  /konfirmer_under  records the students picked for such a part (from /konfirmer and
//                    from the order page) as `webbestil_elev` rows.
// The pages are built by hand, not from templates. Each request's writes land in one
// transaction, and the list of a class's unticked students lives in a temporary table of
// the request's own connection, so confirmations at the same moment never mix.
#include "pages/orders/confirmation.h"

#include <map>
#include <set>
#include <vector>

#include "data/db.h"
#include "data/quote.h"
#include "frame/audit.h"
#include "frame/access.h"
#include "frame/html.h"
#include "frame/registry.h"
#include "frame/workflow.h"
#include "pages/orders/order_forms.h"
#include "pages/orders/title_search.h"

namespace orders {

std::optional<long long> parseInteger(std::string_view text) {
  size_t i = 0;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) i = 1;
  if (i == text.size() || text.size() - i > 18) return std::nullopt;
  long long n = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    n = n * 10 + (text[i] - '0');
  }
  return text[0] == '-' ? -n : n;
}

long long requireInteger(std::string_view text) {
  if (auto n = parseInteger(text)) return *n;
  throw data::DbError("'" + std::string(text) + "' is not a valid integer value");
}

std::string_view nameOfLine(std::string_view line) { return line.substr(0, line.find('=')); }

std::string subGroupRowKey(std::string_view book, std::string_view cls) {
  std::string key = "ho";
  key += book;
  for (char c : cls) {
    if (c == ' ')
      key += "§";
    else
      key += c;
  }
  return key;
}

RecallBox splitRecallBox(std::string_view line) {
  // The box's value is "on"; the name is everything before the last "=".
  std::string_view name = line.substr(0, line.rfind('='));
  size_t amp = name.rfind('&');
  if (amp == std::string_view::npos) return {std::string(), std::string(name)};
  return {std::string(name.substr(0, amp)), std::string(name.substr(amp + 1))};
}

std::optional<size_t> studentRowOfBox(std::string_view name, std::string_view rowKey, size_t studentCount) {
  if (name.size() <= rowKey.size() + 1 || name.substr(0, rowKey.size()) != rowKey || name[rowKey.size()] != '_')
    return std::nullopt;
  std::string_view digits = name.substr(rowKey.size() + 1);
  if (digits[0] == '+' || digits[0] == '-') return std::nullopt;
  std::optional<long long> r = parseInteger(digits);
  if (!r || *r < 1 || size_t(*r) > studentCount) return std::nullopt;
  return size_t(*r);
}

}  // namespace orders

namespace {

using frame::htmlEscape;
using frame::TWebModule1;

const char* const kTableHead = "<br><Table Width=\"90%\" CellPadding=1 Border=1 color=\"";
const char* const kNotYourClass = "Holdet er ikke et af lærerens hold - intet er gemt";
const char* const kNoSuchOrder = "Læreren har ingen bestilling af bogen til holdet - intet er gemt";

std::string valueAt(const std::vector<std::string>& lines, size_t i) {
  return i < lines.size() ? frame::valueOfLine(lines[i]) : std::string();
}

// The class's students in the order the sub-group forms number them (row 1 first).
void openClassStudents(TWebModule1& m, data::Query& q, const std::string& cls) {
  q.setSql("select elevnr as elevnummer, " + m.settings.studentNameExpr +
           " as navn from elev2 where " + data::classMember("elev2.klasse", cls));
  q.open();
}

// Title of a book and size of a class, as a recall or order row records them: an unknown
// book has no title, an unknown class counts 0 students.
std::string bookTitle(data::Table& books, long long book) {
  return books.locate("bognummer", {std::to_string(book)}) ? books.field("titel").asString() : std::string();
}
long long classSize(data::Table& classes, const std::string& cls) {
  if (cls.empty() || !classes.locate("hold", {cls})) return 0;
  return classes.field("antal").asInteger();
}

// The tables a receipt reads and writes, opened: the books for the titles, the full
// classes for their sizes and the web orders.
struct ReceiptTables {
  explicit ReceiptTables(data::Session& session)
      : books(session, "Bog2.DB"), classes(session, "Holdfuld.DB"), webOrders(session, "webbestil.db") {
    books.open();
    classes.open();
    webOrders.open();
  }
  data::Table books;
  data::Table classes;
  data::Table webOrders;
};

// The start of one receipt row: teacher, class, class size, book number and title, and
// the next cell opened.
std::string receiptRow(const std::string& teacher, const std::string& cls, long long size, const std::string& bookText,
                       const std::string& title) {
  return "</td></tr><tr><td>" + htmlEscape(teacher) + "</td><td>" + htmlEscape(cls) + "</td><td>" +
         std::to_string(size) + "</td><td>" + bookText + "</td><td>" + htmlEscape(title) + "</td><td>";
}

// ------------------------------------------------------------------ /hjemkald

// Registers every ticked recall box of the class-loan list as a recall row of the
// teacher (one recall per teacher, class and book: a second recall edits the first; a
// waiting order of the same class and book stays an order beside it) and
// lists them. The frame lets only the teacher's own credential in (an empty password
// opens nobody); a box of a class that is not the teacher's refuses them all.
void WebModule1Action_hjemkaldAction(TWebModule1& m, bool&) {
  // The frame has checked the credential of the posted teacher and taken it out of the
  // form: every line but the teacher's is a recall box.
  std::vector<std::string> lines;
  for (const std::string& line : m.request.contentFields().lines())
    if (!data::equalsIgnoreCase(orders::nameOfLine(line), "Laerer")) lines.push_back(line);
  const std::string& teacher = m.actor.teacher;
  // A recall is only for a class of the teacher's: one that is not refuses them all.
  for (const std::string& line : lines) {
    const orders::RecallBox box = orders::splitRecallBox(line);
    if (!box.cls.empty() && !frame::mayActOnClass(m, teacher, box.cls)) {
      m.response.content = frame::refuse(m, kNotYourClass);
      return;
    }
  }
  std::string out = m.settings.stylesheetHead + "<form action=\"" + m.settings.scriptName +
                    "/konfirmer\" method=\"POST\"><input type=\"hidden\" name=\"laerer\" Value=\"" +
                    htmlEscape(teacher) + "\">" + frame::hiddenInput("password", m.actor.credential) + kTableHead +
                    m.settings.farve + "\"><caption><H4><center>F&oslash;lgende hjemkaldelser er sendt til bogdepotet</center></h4>"
                    "</caption><tr><th>Lærer</th><th>Hold</th><th>Antal</th><th>Bognr</th><th>Titel</th>";

  data::Transaction tx(m.session);
  ReceiptTables tables(m.session);
  for (size_t i = 0; i < lines.size(); ++i) {
    const orders::RecallBox box = orders::splitRecallBox(lines[i]);
    const long long book = orders::requireInteger(box.book);
    if (box.cls.empty()) throw data::DbError("'" + lines[i] + "' nævner intet hold");
    const std::string bookText = std::to_string(book);
    const std::string title = bookTitle(tables.books, book);
    const long long size = classSize(tables.classes, box.cls);

    if (orders::locateWebOrder(tables.webOrders, teacher, box.cls, bookText, false))
      tables.webOrders.edit();
    else
      tables.webOrders.append();
    tables.webOrders.setField("laerer", teacher);
    tables.webOrders.setField("holdnavn", box.cls);
    tables.webOrders.setFieldValue("Bognummer", data::Value::integer(book));
    tables.webOrders.setField("Titel", title);
    tables.webOrders.setFieldValue("Antal", data::Value::integer(size));
    tables.webOrders.setField("Udlever", "False");
    tables.webOrders.setField("kommentar", "");
    tables.webOrders.post();

    out += receiptRow(teacher, box.cls, size, bookText, title) +
           "<input type=\"hidden\" name=\"hold\" Value=\"" + htmlEscape(box.cls) +
           "\"><input type=\"hidden\" name=\"bog\" Value=\"" + bookText + "\">";
  }
  tx.commit();
  m.response.content = out + "</td></tr></table>";
}

// ------------------------------------------------------------------ /konfirmer

// The "Vælg fast gruppe" buttons copy a fixed group's disabled boxes into the students'
// own boxes. Boxes are reached by name through the form's elements, so a row key with
// "§" or other characters outside a script name works and is never run as script.
const char* const kCopyAllScript =
    "<SCRIPT LANGUAGE=\"JavaScript\">\n"
    "<!-- Begin\n"
    "function copyAll(hold,n,ant) {\n"
    "for (var j = 1; j <= ant; j++) {\n"
    "box = document.undergruppeform.elements[hold+\"_\" + j];\n"
    "box2= document.undergruppeform.elements[hold+\"_\" + j+\"_\"+n];\n"
    "box.checked = box2.checked;\n"
    "   }\n"
    "}\n"
    "//  End -->\n"
    "</script>";

// The fixed groups of a class: every student's group numbers and the first and last
// group number found (both 0 when the class has none).
struct FixedGroups {
  std::map<long long, std::set<long long>> groupsOf;  // student -> group numbers
  long long first = 0;
  long long last = 0;
  bool any() const { return !groupsOf.empty(); }
  bool contains(long long student, long long group) const {
    auto it = groupsOf.find(student);
    return it != groupsOf.end() && it->second.count(group);
  }
};

FixedGroups fixedGroupsOf(TWebModule1& m, const std::string& cls) {
  data::Query q(m.session);
  q.setSql("select elevnr as elevnummer,unr from elevhold where hold = \"" + data::quoteSql(cls) +
           "\" and unr>0 order by unr");
  q.open();
  FixedGroups g;
  for (q.first(); !q.eof(); q.next()) {
    const long long unr = q.field("unr").asInteger();
    if (g.groupsOf.empty()) g.first = unr;
    g.last = unr;
    g.groupsOf[q.field("elevnummer").asInteger()].insert(unr);
  }
  return g;
}

// The check boxes of one order's students: the buttons of the fixed groups, then per
// student the disabled boxes of the groups and the student's own box, in two columns.
std::string studentBoxes(TWebModule1& m, const std::string& cls, const std::string& rowKey, long long level,
                         const FixedGroups& groups) {
  data::Query students(m.session);
  openClassStudents(m, students, cls);
  const size_t count = students.recordCount();
  const std::string key = htmlEscape(rowKey);
  std::string out = "<Button disabled >Godkend samlet<br> forneden</button></td></tr><tr><td colspan=4>";
  if (groups.any()) {
    const std::string jsKey = htmlEscape(frame::jsEscape(rowKey));
    for (long long g = groups.first; g <= groups.last; ++g)
      out += "<input type=button value=\"Vælg fast gruppe " + std::to_string(g - groups.first + 1) +
             "\" onClick=\"copyAll('" + jsKey + "'," + std::to_string(g) + "," + std::to_string(count) + ")\"><br><br>";
  }
  out += "</td><td colspan=1>";
  size_t r = 0;
  for (; !students.eof(); students.next()) {
    ++r;
    const long long student = students.field("elevnummer").asInteger();
    const std::string row = key + "_" + std::to_string(r);
    if (groups.any()) {
      for (long long g = groups.first; g <= groups.last; ++g)
        out += std::string(groups.contains(student, g) ? "<input type=\"checkbox\" disabled checked name=\""
                                                       : "<input type=\"checkbox\" disabled name=\"") +
               row + "_" + std::to_string(g) + "\">";
    }
    const bool ticked = level == 0 || groups.contains(student, level);
    out += std::string(ticked ? "<input type=\"checkbox\" checked name=\"" : "<input type=\"checkbox\" name=\"") + row +
           "\">" + htmlEscape(students.field("navn").asString()) + "<br>";
    if (r == count / 2) out += "</td><td colspan=2>";
  }
  return out;
}

// Confirms the orders of the normal-mode receipt: stores the comment of each of the
// teacher's orders (never of a recall or of another teacher's order) and, for
// the orders whose sub-group box is ticked, offers the class's students to choose from.
void WebModule1Action_konfirmerAction(TWebModule1& m, bool&) {
  const std::vector<std::string>& lines = m.request.contentFields().lines();
  bool subGroupsWanted = false;
  for (const std::string& line : lines)
    if (line.find("undergruppe=on") != std::string::npos) subGroupsWanted = true;
  const std::string& teacher = m.actor.teacher;

  std::string head = m.settings.stylesheetHead;
  head = head.size() >= 7 ? head.substr(0, head.size() - 7) : std::string();
  std::string out = head + kCopyAllScript + "</head>";
  out += std::string("<body>") + kTableHead + m.settings.farve +
         "\"><caption><H4><center> F&oslash;lgende er sendt til bogdepotet";
  if (subGroupsWanted) out += "<BR>HUSK - at godkende markerede undergrupper nederst på siden";
  out +=
      "</center></h4></caption><tr><th>Lærer</th><th>Hold</th><th>Antal</th><th>Bognr</th><th>Titel</th>"
      "<th>Kommentar</th><th>Udleveres til</th><form name=\"undergruppeform\" action=\"" +
      m.settings.scriptName + "/konfirmer_under\" method=\"POST\">" + frame::hiddenInput("password", m.actor.credential);

  data::Transaction tx(m.session);
  ReceiptTables tables(m.session);
  size_t pos = 1;
  while (lines.size() > 0 && pos < lines.size() - 1) {
    const std::string cls = valueAt(lines, pos);
    const long long book = orders::requireInteger(valueAt(lines, pos + 1));
    const long long level = orders::requireInteger(valueAt(lines, pos + 2));
    const std::string comment = valueAt(lines, pos + 3);
    pos += 4;
    bool subGroup = false;
    if (pos < lines.size() && orders::nameOfLine(lines[pos]).substr(0, 1) == "u") {
      subGroup = true;
      ++pos;
    }
    const std::string bookText = std::to_string(book);
    const std::string rowKey = orders::subGroupRowKey(bookText, cls);
    const FixedGroups groups = fixedGroupsOf(m, cls);
    const std::string title = bookTitle(tables.books, book);
    const long long size = classSize(tables.classes, cls);

    if (!cls.empty() && orders::locateWebOrder(tables.webOrders, teacher, cls, bookText, true)) {
      tables.webOrders.edit();
      tables.webOrders.setField("kommentar", comment);
      tables.webOrders.post();
    }

    if (subGroup)
      out += "<input type=\"hidden\" name=\"laerer\" Value=\"" + htmlEscape(teacher) +
             "\"><input type=\"hidden\" name=\"hold\" Value=\"" + htmlEscape(cls) +
             "\"><input type=\"hidden\" name=\"bog\" Value=\"" + bookText + "\">";
    out += receiptRow(teacher, cls, size, bookText, title) + htmlEscape(comment) + "</td><td>";
    out += subGroup ? studentBoxes(m, cls, rowKey, level, groups) : std::string("Til <br>alle");
  }
  tx.commit();
  out += "</td></tr></table><input type=\"hidden\" name=\"laerer\" Value=\"Slut\">";
  if (subGroupsWanted)
    out +=
        "<center><button type=\"Submit\" name=\"ok\" Value=\"Godkend undergrupper\">Godkend "
        "undergrupper</button></center>";
  m.response.content = out;
}

// ------------------------------------------------------------------ /konfirmer_under

// One sub-group being read: from its `bog` line to the next `laerer` line.
struct SubGroupReading {
  std::string teacher;
  std::string cls;
  std::string book;  // as shown in the answer
  long long bookNumber = 0;
  std::string rowKey;
  bool open = false;  // the class's students are listed and in the scratch table
};

// Removes the order's rows of the students whose boxes were not ticked (still in the
// scratch list): they no longer belong to the sub-group.
void closeSubGroup(TWebModule1& m, SubGroupReading& g) {
  if (!g.open) return;
  g.open = false;
  data::Query unticked(m.session);
  unticked.setSql("select elevnummer from rave");
  unticked.open();
  data::Table rows(m.session, "webbestil_elev");
  rows.open();
  const std::string bookText = std::to_string(g.bookNumber);
  for (; !unticked.eof(); unticked.next()) {
    const std::string student = unticked.field("elevnummer").asString();
    if (rows.locate("laerer;hold;bognummer;elevnummer", {g.teacher, g.cls, bookText, student})) rows.deleteRecord();
  }
}

// Records the picked students of one or more orders. Each group of the form is the
// order's teacher, class and book followed by the ticked boxes; a ticked student without
// a row gets one, and at the group's closing `laerer` line the class's unticked students
// lose theirs (no rows at all means the whole class).
// Whether every group of the form is one of the teacher's own orders that is placed: a
// group of another teacher, or of a class and book the teacher has not ordered, refuses
// the whole form. Returns the refusal message, or nullptr.
const char* refusedSubGroups(TWebModule1& m, const std::vector<std::string>& lines) {
  data::Table webOrders(m.session, "webbestil.db");
  webOrders.open();
  std::string teacher, cls;
  for (const std::string& line : lines) {
    const std::string name(orders::nameOfLine(line));
    const std::string value = frame::valueOfLine(line);
    if (data::equalsIgnoreCase(name, "laerer")) {
      teacher = value == "Slut" ? std::string() : value;
      if (!teacher.empty() && !data::equalsIgnoreCase(teacher, m.actor.teacher)) return frame::kRefusalMessage;
    } else if (data::equalsIgnoreCase(name, "hold")) {
      cls = value;
    } else if (data::equalsIgnoreCase(name, "bog")) {
      const std::string book = std::to_string(orders::requireInteger(value));
      if (teacher.empty() || cls.empty()) continue;
      if (!orders::locateWebOrder(webOrders, m.actor.teacher, cls, book, true)) return kNoSuchOrder;
    }
  }
  return nullptr;
}

void WebModule1Action_konfirmer_underAction(TWebModule1& m, bool&) {
  const std::vector<std::string>& lines = m.request.contentFields().lines();
  if (const char* refusal = refusedSubGroups(m, lines)) {
    m.response.content = frame::refuse(m, refusal);
    return;
  }
  data::Transaction tx(m.session);
  data::Table rows(m.session, "webbestil_elev");
  rows.open();
  data::Query students(m.session);
  SubGroupReading g;
  std::string lastClass, lastBook;
  for (const std::string& line : lines) {
    const std::string name(orders::nameOfLine(line));
    const std::string value = frame::valueOfLine(line);
    if (data::equalsIgnoreCase(name, "laerer")) {
      closeSubGroup(m, g);
      g.teacher = value == "Slut" ? std::string() : m.actor.teacher;
    } else if (data::equalsIgnoreCase(name, "hold")) {
      g.open = false;
      g.cls = value;
      lastClass = value;
    } else if (data::equalsIgnoreCase(name, "bog")) {
      g.open = false;
      g.bookNumber = orders::requireInteger(value);
      g.book = std::to_string(g.bookNumber);
      lastBook = g.book;
      if (g.teacher.empty() || g.cls.empty()) continue;
      // The form numbered the boxes by this list; every student starts out unticked.
      openClassStudents(m, students, g.cls);
      data::batchCopyToScratch(m.session, students, "rave");
      g.rowKey = orders::subGroupRowKey(value, g.cls);
      g.open = true;
    } else if (data::equalsIgnoreCase(name, "ok") || data::equalsIgnoreCase(name, "resnr")) {
      continue;
    } else if (g.open) {
      const std::optional<size_t> r = orders::studentRowOfBox(name, g.rowKey, students.recordCount());
      if (!r) continue;
      students.first();
      students.moveBy(long(*r) - 1);
      const std::string student = students.field("elevnummer").asString();
      data::Query ticked(m.session);
      ticked.setSql("delete from rave where elevnummer = :elevnummer");
      ticked.setParam("elevnummer", students.field("elevnummer").asInteger());
      ticked.execSql();
      if (!rows.locate("laerer;hold;bognummer;elevnummer", {g.teacher, g.cls, g.book, student}))
        rows.appendRecord({data::Value::text(g.teacher), data::Value::text(g.cls), data::Value::integer(g.bookNumber),
                           students.field("elevnummer").value()});
    }
  }
  tx.commit();
  m.response.content = m.settings.stylesheetHead + "<script language=\"javascript\"> alert(\"Bestilling af bognummer " +
                       lastBook + " til en undergruppe af eleverne i " + frame::jsEscape(lastClass) +
                       " registreret\")\r" + " history.go(-1)  </script>";
}

const frame::PageRegistration kRegistration({},
                                            {{"WebModule1Action_hjemkaldAction", &WebModule1Action_hjemkaldAction},
                                             {"WebModule1Action_konfirmerAction", &WebModule1Action_konfirmerAction},
                                             {"WebModule1Action_konfirmer_underAction",
                                              &WebModule1Action_konfirmer_underAction}},
                                            {});

}  // namespace
