// The recall page: a teacher sees the books lent to the teacher's classes and, signed in,
// recalls chosen loans at once and cancels books ordered for next year's classes. A
// recall marks the hold2win row as recalled from today and leaves a webbestil row for
// the depot's desktop system; a cancellation removes the holdmidl row.
//
// The page is the template PageProducerHjemkald on the workflow frame; its tags run in
// document order: `overskrift` reads the function switches, `passwd` checks the teacher,
// and `bestilling` carries out the ticked boxes and writes the lists.
#include "pages/orders/recall_page.h"

#include <algorithm>

#include "data/quote.h"
#include "frame/access.h"
#include "frame/audit.h"
#include "frame/clock.h"
#include "frame/common_tags.h"
#include "frame/html.h"
#include "frame/registry.h"
#include "frame/templates.h"
#include "frame/workflow.h"
#include "pages/lookup/lookup_common.h"
#include "pages/orders/confirmation.h"
#include "pages/orders/order_forms.h"
#include "pages/orders/summer_orders.h"

namespace orders {

std::vector<std::string> linesAfterGodkend(const std::vector<std::string>& lines) {
  size_t start = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view name = std::string_view(lines[i]).substr(0, lines[i].find('='));
    if (data::upperDanish(name).rfind("GODKEND", 0) == 0) start = i + 1;
  }
  return std::vector<std::string>(lines.begin() + long(std::min(start, lines.size())), lines.end());
}

RecallTick parseRecallTick(std::string_view line) {
  static constexpr std::string_view kCancelMark = "fraholdmidl\xC2\xA4";  // "fraholdmidl¤"
  static constexpr std::string_view kSeparator = "\xC2\xA4";              // "¤"
  const RecallBox box = splitRecallBox(line);
  RecallTick t;
  t.book = requireInteger(box.book);
  std::string_view cls = box.cls;
  if (cls.substr(0, kCancelMark.size()) == kCancelMark) {
    cls.remove_prefix(kCancelMark.size());
    const size_t sep = cls.find(kSeparator);
    t.cancelNextYear = true;
    t.resnr = requireInteger(cls.substr(0, sep));
    cls = sep == std::string_view::npos ? std::string_view() : cls.substr(sep + kSeparator.size());
  }
  if (cls.empty()) throw data::DbError("'" + std::string(line) + "' nævner intet hold");
  t.cls = std::string(cls);
  return t;
}

void addClassLoansFromWhere(data::Query& q, std::string_view teacher, std::string_view cls) {
  const std::string classCondition =
      cls.empty() || cls == kAllMyClasses ? std::string(" like \"%\" ") : "=\"" + data::quoteSql(cls) + "\" ";
  const std::string teacherCondition = teacher.empty() ? std::string("upper(l.laerer) like \"%\" ")
                                                      : data::upperEquals("l.laerer", data::upperDanish(teacher));
  q.addSql("from hold2win h, bog2 b, holdlaer l");
  q.addSql("where (h.holdnr=l.hold and h.fag=l.kode) and (" + teacherCondition + ") and h.holdnr" + classCondition +
           " and h.bognummer=b.bognummer");
  // By class and book, so that a teacher finds a class's books together and in the same
  // order on every visit, whichever order the depot entered the loans in.
  q.addSql("order by h.holdnr, h.bognummer, l.laerer");
}

void writeRecallOrder(data::Session& session, const std::string& teacher, const std::string& cls, long long book,
                      const std::string& dato) {
  const std::string bookText = std::to_string(book);
  data::Table books(session, "bog2.DB");
  books.open();
  const std::string title = books.locate("bognummer", {bookText}) ? books.field("titel").asString() : std::string();
  data::Table classes(session, "holdfuld.DB");
  classes.open();
  const long long classSize = classes.locate("hold", {cls}) ? classes.field("antal").asInteger() : 0;

  data::Table orders(session, "webbestil.db");
  orders.open();
  if (locateWebOrder(orders, teacher, cls, bookText, false))
    orders.edit();
  else
    orders.append();
  orders.setField("laerer", teacher);
  orders.setField("holdnavn", cls);
  orders.setFieldValue("Bognummer", data::Value::integer(book));
  orders.setField("Titel", title);
  orders.setFieldValue("Antal", data::Value::integer(classSize));
  orders.setField("Udlever", "False");
  orders.setField("kommentar", "");
  if (!dato.empty()) orders.setField("Dato", dato);
  orders.post();
}

std::string hrefValue(std::string_view text) {
  static constexpr std::string_view kEncoded = "&#%+\"'<>";
  std::string out;
  for (char c : text) {
    if (kEncoded.find(c) == std::string_view::npos) {
      out += c;
      continue;
    }
    static const char* const kHex = "0123456789ABCDEF";
    out += '%';
    out += kHex[(static_cast<unsigned char>(c) >> 4) & 0xF];
    out += kHex[static_cast<unsigned char>(c) & 0xF];
  }
  return out;
}

}  // namespace orders

namespace {

using frame::htmlEscape;
using frame::TWebModule1;

const frame::WorkflowPage kHjemkaldPage{
    {
        "Holdudlån og hjemkaldelse viser udlån for en lærer eller et hold, og giver mulighed for at hjemkalde "
        "disse.",
        "",
        "Man skal angive lærer eller hold samt password hvis man også vil have mulighed for at hjemkalde.",
        "Bøger der er markeret røde er allerede hjemkaldte.",
        "For at hjemkalde yderligere, markeres hjemkaldelsesfeltet/felterne og man klikker på Godkend "
        "Hjemkaldelser",
    },
    false,
};


// What the tags of one page pass on to later tags.
struct RecallPageState {
  bool switchesRead = false;
  bool recallOpen = false;     // the "Hjemkaldelse" row exists and is active
  bool recallBlocked = false;  // the "Hjemkaldelse" row exists and is not active
  bool nextYearShown = false;  // summer ordering open and its row, if any, active
};

// The state of the page being produced on this thread.
RecallPageState& page() { return frame::PageStateScope<RecallPageState>::current(); }

// The depot's switches for this page, read from webknapper once per request.
const RecallPageState& switches(TWebModule1& m) {
  RecallPageState& st = page();
  if (st.switchesRead) return st;
  st.switchesRead = true;
  data::Table buttons(m.session, "webknapper.DB");
  buttons.open();
  if (buttons.locate("sti", {"Hjemkaldelse"}, true)) {
    st.recallOpen = buttons.field("aktiv").asBoolean();
    st.recallBlocked = !st.recallOpen;
  }
  st.nextYearShown = m.settings.summerOrderingOpen;
  if (buttons.locate("sti", {"Sommerbestilling"}, true))
    st.nextYearShown = st.nextYearShown && buttons.field("aktiv").asBoolean();
  buttons.close();
  return st;
}

// The posted class, with the blank marks of the class list turned back into blanks.
std::string postedClass(TWebModule1& m) { return frame::decodeBlankMarks(m.contentValue("Hold")); }

// ------------------------------------------------------------------ tags before the lists

// `laererne`: every teacher, the posted one selected (initials compared upper-cased).
std::string tagLaererne(TWebModule1& m) {
  const std::string posted = data::upperDanish(m.contentValue("Laerer"));
  data::Query q(m.session);
  q.setSql("select laerer as felt from lptabel order by laerer");
  q.open();
  std::string out = "<option></option>";
  for (; !q.eof(); q.next()) {
    const std::string v = data::upperDanish(q.field("felt").asString());
    out += std::string("<option") + (v == posted ? " selected " : "") + ">" + htmlEscape(v) + "</option>";
  }
  return out;
}

// `mine_hold`: the posted teacher's classes (every class when no teacher is posted),
// after the choice of all of them. A run of blanks in a class name is sent marked with
// "¤", so that the browser posts the name as stored. Initials are compared upper-cased on
// both sides: a teacher handed over by a school system may arrive in lower case.
std::string tagMineHold(TWebModule1& m) {
  const std::string teacher = m.contentValue("Laerer");
  data::Query q(m.session);
  if (teacher.empty())
    q.setSql("select distinct hold as felt from holdlaer order by hold");
  else
    q.setSql("select distinct hold as felt from holdlaer where " +
             data::upperEquals("laerer", data::upperDanish(teacher)) + " order by hold");
  q.open();
  const std::string posted = postedClass(m);
  std::string out = std::string("<option>") + orders::kAllMyClasses + "</option>";
  for (; !q.eof(); q.next()) {
    const std::string v = q.field("felt").asString();
    out += std::string("<option") + (v == posted ? " selected " : "") + ">" + htmlEscape(frame::encodeBlankRuns(v)) +
           "</option>";
  }
  return out;
}

// `passwd`: the frame's check; a recall function that the depot has switched off in
// webknapper leaves the teacher signed in for viewing only.
std::string tagPasswd(TWebModule1& m) {
  const std::string value = frame::checkWorkflowPassword(m, false);
  if (switches(m).recallBlocked) m.wf.passwordAccepted = false;
  return htmlEscape(value);
}

// `overskrift`: the heading says that recalls are possible when the teacher's password
// (or the school-system code) is given and the depot has the recall function open.
std::string tagOverskrift(TWebModule1& m) {
  const RecallPageState& st = switches(m);
  const bool signedIn = frame::resolveActor(m).valid();
  if (signedIn && st.recallOpen) return "Oversigt over udlån for lærer og/eller hold<BR>(Mulighed for Hjemkaldelse) ";
  return "Oversigt over udlån for lærer og/eller hold";
}

// ------------------------------------------------------------------ recalls

// Carries out the boxes ticked after the "Godkend hjemkaldelser" button, all in one
// transaction: a malformed box name fails the request and stores nothing. A recall of a
// class that is not the signed-in teacher's refuses them all, with the page's message.
void carryOutRecalls(TWebModule1& m) {
  const std::string teacher = m.actor.teacher;
  const std::vector<std::string> ticks = orders::linesAfterGodkend(m.request.contentFields().lines());
  for (const std::string& line : ticks) {
    const orders::RecallTick t = orders::parseRecallTick(line);
    if (t.cancelNextYear || frame::mayActOnClass(m, teacher, t.cls)) continue;
    m.wf.pageMessage = "Holdet er ikke et af lærerens hold - intet er gemt";
    audit::recordRefusal(m, m.actor.teacher, m.wf.pageMessage);
    return;
  }
  m.session.removeAllPasswords();
  m.session.addPassword("bavo");
  const std::string now = frame::formatNow("%Y-%m-%d %H:%M:%S");
  const std::string today = frame::formatNow("%Y-%m-%d");

  data::Transaction tx(m.session);
  for (const std::string& line : ticks) {
    const orders::RecallTick t = orders::parseRecallTick(line);
    const std::string bookText = std::to_string(t.book);
    if (t.cancelNextYear) {
      // A teacher cancels only orders of the teacher's own next-year classes, the ones
      // the page lists; a forged box must not remove another teacher's order.
      data::Query own(m.session);
      own.setSql("select holdnavn from holdfremtid where holdnavn=\"" + data::quoteSql(t.cls) + "\" and " +
                 orders::teacherMatchCondition(teacher));
      own.open();
      if (own.eof()) continue;
      data::Table nextYear(m.session, "holdmidl.DB");
      nextYear.open();
      if (nextYear.locate("holdnavn;bognummer;resnr", {t.cls, bookText, std::to_string(t.resnr)}))
        nextYear.deleteRecord();
      nextYear.close();
      continue;
    }
    orders::writeRecallOrder(m.session, teacher, t.cls, t.book, now);
    data::Table loans(m.session, "hold2win.DB");
    loans.open();
    if (loans.locate("holdnr;bognummer", {t.cls, bookText})) {
      loans.edit();
      loans.setField("Hjemkaldt", "True");
      loans.setField("Hjemdato", today);
      loans.post();
    }
    loans.close();
  }
  tx.commit();
}

// ------------------------------------------------------------------ the lists

const char* const kRed = "<font color=\"#FF0000\" >";
const char* const kBlue = "<font color=\"#0000E0\" >";
const char* const kCheckboxStart = "<td><input type=\"checkbox\"  name=\"";
const char* const kCheckboxEnd = "\" >";

// The name of a box that acts on a class and book: "{hold}&{bognr}". The "&" before a
// number is no character reference, so it stays as it is; the class is escaped.
std::string boxName(const std::string& hold, const std::string& book) {
  return htmlEscape(hold) + "&" + htmlEscape(book);
}

// The start of a list table; a page message would stand above it in bold.
std::string tableStart(TWebModule1& m) {
  if (!m.wf.pageMessage.empty())
    return "<br><B>" + m.wf.pageMessage + "</B><br><table style=\"border-collapse: collapse\" border=1><tr>";
  return "<br><table cellpadding=5 style=\"border-collapse: collapse\" border=1><tr>";
}

// The button bar above the loans of a signed-in teacher.
std::string buttonBar(TWebModule1& m) {
  return "<Table Width=\"100%\"  CellPadding=5 style=\"border-collapse: collapse\" Border=1><tr><th colspan=4></td>"
         "<input type=\"Hidden\" Name=\"Password\" Value = \"" +
         htmlEscape(m.contentValue("password")) + "\"><input type=\"Hidden\" Name=\"Laerer\" Value = \"" +
         htmlEscape(m.contentValue("Laerer")) +
         "\"><input type=\"Submit\" name=\"godkend\" onclick=\"return confirmSubmit('Er du sikker på, at du vil "
         "hjemkalde de valgte bøger?')\"  Value=\"Godkend hjemkaldelser\"></th></Table>";
}

// The loans of the posted teacher and class, one row per class and book (initials
// compared upper-cased on both sides, as the class list compares them).
std::string loansTable(TWebModule1& m, bool signedIn) {
  const std::string teacher = m.contentValue("laerer");
  const std::string cls = postedClass(m);
  data::Query q(m.session);
  q.addSql("select l.laerer,h.holdnr as hold,h.bognummer as bognr,b.titel,h.fag,h.hjemkaldt,h.hjemdato,h.status");
  orders::addClassLoansFromWhere(q, teacher, cls);
  q.open();

  std::string out = tableStart(m);
  for (size_t c = 0; c < 5; ++c) out += "<td>" + htmlEscape(q.fieldName(c)) + "</td>";
  if (signedIn) out += "<td>Hjemkaldes</td>";
  out += "</tr>";

  const std::string today = lookup::todayIso();
  const std::string& script = m.settings.scriptName;
  const std::string icon = m.makerUrl("/doc.gif");
  for (; !q.eof(); q.next()) {
    std::string colour = lookup::loanColourPrefix(false, q.field("hjemkaldt").asBoolean(),
                                                  lookup::isoDateOf(q.field("hjemdato")), today);
    const bool ordered = q.field("status").asString() == "BS";
    if (ordered) colour = kBlue;
    out += "<tr>";
    for (size_t c = 0; c < 5; ++c) out += "<td>" + colour + htmlEscape(q.field(c).asString()) + "</td>";
    if (!signedIn) {
      out += "</td><td><Button type=button onclick=\"fejl_vejledning()\" >V</Button></td></tr>";
      continue;
    }
    const std::string hold = q.field("hold").asString();
    const std::string book = q.field("bognr").asString();
    const std::string title = q.field("titel").asString();
    out += kCheckboxStart + boxName(hold, book) + kCheckboxEnd;
    out += "</td><td><a href=\"" + script + "/hvemhar?holdnavn=" + orders::hrefValue(hold) +
           "&bognr=" + orders::hrefValue(book) + "&titel=" + orders::hrefValue(title) + "\"><img border=0 src=\"" +
           icon;
    out += ordered ? "\" alt=\"Bogen er bestilt, men udlånet endnu ikke effektueret\" > </A></td></tr>"
                   : "\" alt=\"Hvem fra holdet har bogen\" > </A></td></tr>";
  }
  out += "</table><br>";
  return out;
}

// The books ordered for next year's classes of the posted teacher, when summer
// ordering is open; a signed-in teacher can cancel each of them.
std::string nextYearTable(TWebModule1& m, bool signedIn) {
  const std::string teacher = m.contentValue("laerer");
  data::Query q(m.session);
  q.addSql("select distinct h.resnr,h.holdnavn as hold,f.antal,h.bognummer as bognr, b.titel,h.fag, h.status");
  q.addSql("from holdmidl h, holdfremtid f, bog2 b");
  q.addSql("where " + orders::teacherMatchCondition(teacher));
  q.addSql("and h.holdnavn=f.holdnavn and  h.bognummer=b.bognummer");
  q.addSql("order by h.resnr");  // in the order they were placed
  q.open();
  if (q.isEmpty()) return {};

  std::string out = "Bøger bestilt til udlevering på kommende hold<br>" + tableStart(m);
  for (size_t c = 1; c <= 5; ++c) out += "<td>" + htmlEscape(q.fieldName(c)) + "</td>";
  if (signedIn) out += "<td>Fortrydes</td>";
  out += "</tr>";
  for (; !q.eof(); q.next()) {
    out += "<tr>";
    for (size_t c = 1; c <= 5; ++c) out += "<td>" + htmlEscape(q.field(c).asString()) + "</td>";
    if (signedIn)
      out += std::string(kCheckboxStart) + "fraholdmidl\xC2\xA4" + htmlEscape(q.field("resnr").asString()) +
             "\xC2\xA4" + boxName(q.field("hold").asString(), q.field("bognr").asString()) + kCheckboxEnd;
    out += "</td></tr>";
  }
  out += "</table><br>";
  return out;
}

// The script block with the page's help and the explanation behind the "V" buttons.
std::string scriptBlock(TWebModule1& m) {
  std::string block = frame::scriptBlock(m, kHjemkaldPage);
  static const std::string kBefore = "function confirmSubmit(txt)";
  const size_t at = block.find(kBefore);
  block.insert(at == std::string::npos ? block.size() : at,
               "function fejl_vejledning()\r{\r"
               "alert(\"Elevoplysninger vises kun hvis man er logget ind med password\"+'\\n\\n\\n');\r}\r");
  return block;
}

// `bestilling`: the ticked boxes carried out, the message and script, then the lists.
std::string tagBestilling(TWebModule1& m) {
  const bool signedIn = m.wf.passwordAccepted;
  if (!m.contentValue("godkend").empty() && signedIn) carryOutRecalls(m);
  std::string out = frame::messageAndScript(m, scriptBlock(m));
  if (m.contentValue("laerer").empty() && m.contentValue("hold").empty()) return out;
  if (signedIn) out += buttonBar(m);
  out += loansTable(m, signedIn);
  if (switches(m).nextYearShown) out += nextYearTable(m, signedIn);
  if (signedIn) out += "</form></body></html>";
  return out;
}

std::string PageProducerHjemkaldHTMLTag(TWebModule1& m, const frame::Tag& t) {
  const std::string& n = t.name;
  if (n == "q_del") return "?" + htmlEscape(m.request.query());
  if (n == "overskrift") return tagOverskrift(m);
  if (n == "laererne") return tagLaererne(m);
  if (n == "mine_hold") return tagMineHold(m);
  if (n == "passwd") return tagPasswd(m);
  if (n == "bestilling") return tagBestilling(m);
  if (n == "grid1" || n == "godkend") return {};
  return frame::workflowTag(m, t, kHjemkaldPage).value_or("");
}

// The page with fresh page state: the tags of one request share it, no other request does.
std::string PageProducerHjemkald(TWebModule1& m) {
  frame::PageStateScope<RecallPageState> scope;
  return frame::produceTemplate(m, "PageProducerHjemkald", &PageProducerHjemkaldHTMLTag);
}

const frame::PageRegistration kRegistration({{"PageProducerHjemkald", &PageProducerHjemkald}}, {}, {});

}  // namespace
