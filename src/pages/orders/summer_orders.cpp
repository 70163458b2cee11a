// The summer order page (/sommerbestilling, /ludus_sommerbestilling, /form_bestil_sommer):
// a teacher picks one of next year's classes, finds a title and orders it for that
// class. The order is a `holdmidl` row that the depot's staff and the subject heads
// review before the new school year; the page lists the teacher's next-year orders,
// and one of them can be deleted.
//
// The page is the template PageProducerSommerBestilling on the workflow frame; its
// tags run in document order and pass the title choice and the messages along.
#include "pages/orders/summer_orders.h"

#include <filesystem>

#include "data/db.h"
#include "data/quote.h"
#include "frame/common_tags.h"
#include "frame/html.h"
#include "frame/registry.h"
#include "frame/templates.h"
#include "frame/workflow.h"
#include "pages/orders/order_forms.h"
#include "pages/orders/title_search.h"

namespace orders {

std::string summerStatusCaption(std::string_view status) {
  if (status == "OK") return "Klar";
  if (status == "EJ") return "Kan ikke udleveres";
  if (status == "SF") return "Stoppet af fagansvarlig";
  if (status == "UD") return "Liste udskrevet";
  return std::string(status);
}

std::optional<long long> parseWholeNumber(std::string_view s) {
  std::string_view digits = s;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  if (digits.empty() || digits.size() > 18) return std::nullopt;
  for (char c : digits)
    if (c < '0' || c > '9') return std::nullopt;
  return std::stoll(std::string(s));
}

long long bookNumberOrThrow(std::string_view text) {
  if (auto n = parseWholeNumber(text)) return *n;
  throw data::DbError("'" + std::string(text) + "' is not a valid integer value");
}

OrderBox parseOrderBox(std::string_view line) {
  OrderBox box;
  size_t comma = line.find(',');
  if (comma == std::string_view::npos) return box;
  box.bookText = std::string(line.substr(0, comma));
  size_t eq = line.find('=', comma + 1);
  box.className = std::string(line.substr(comma + 1, eq == std::string_view::npos ? std::string_view::npos
                                                                                   : eq - comma - 1));
  return box;
}

std::string teacherMatchCondition(std::string_view initials) {
  std::string like = data::quoteLike(initials);
  bool escaped = initials.find_first_of("%_\\") != std::string_view::npos;
  return "(upper(lærer) = upper(\"" + data::quoteSql(initials) + "\") or \",\"+upper(lærer)+\",\" like \"%,\"+upper(\"" +
         like + "\")+\",%\"" + (escaped ? " escape \"\\\"" : "") + ")";
}

}  // namespace orders

namespace {

using frame::htmlEscape;
using frame::TWebModule1;

const frame::WorkflowPage kSommerPage{
    {
        "Sommerbestillingssystemet benyttes til at bestille bøger, som skal udleveres ved start af typisk næste "
        "skoleår",
        "Bemærk, at bestillinger ikke effektueres med det samm, men blot sendes til den bogansvarlige, som ",
        "finder ud af, om bogen kan udleveres.",
        "I hele perioden har læreren mulighed for at fortryde en bestilling ved at slette den på oversigten.",
        "",
        "Man skal angive lærer, password og det fremtidige holdnavn samt fremfinde titlen.",
        "Titlen fremsøges ved at angive lidt af et frit valg af titel, fag og forfatter",
        "F.eks. vil en søgning på: dansk ols grammatik finde titlen Dansk grammatik i faget dansk af en forfatter "
        "med ols i navnet.",
        "En søgning på: dansk ols vil finde alle titler i faget dansk af en forfatter med ols i navnet.",
        "",
        "Derefter kan man oprette en ny bestilling.",
    },
    false,
};

const char* const kPasswordMessage =
    "Ikke korrekt lærer/password\rHusk at password skelner mellem store og små bogstaver";
const char* const kOverviewPasswordMessage = "Ikke korrekt lærer/password";
const char* const kClosedMessage = "Sommerferiebestillinger er i øjeblikket ikke aktiveret af boginspektor!";
// The depot's staff put this file in the table directory when next year's classes are
// told apart by subject as well as by name.
const char* const kClassBySubjectMarker = "holdfremtid_fag.txt";

// What the tags of one page pass on to later tags.
struct SummerPageState {
  std::string overviewMessage;
};

// The state of the page being produced on this thread.
SummerPageState& page() { return frame::PageStateScope<SummerPageState>::current(); }

// Whether the depot joins next year's classes by subject too (the marker file lies in
// the table directory, with or without a separator between folder and name).
bool classesBySubject(TWebModule1& m) {
  const std::string dir = m.session.databaseDirectory();
  if (dir.empty()) return false;
  std::error_code ec;
  return std::filesystem::exists(dir + "/" + kClassBySubjectMarker, ec) ||
         std::filesystem::exists(dir + kClassBySubjectMarker, ec);
}

// ------------------------------------------------------------------ tags before the lists

// `mine_hold`: next year's classes of the posted teacher, alone or in a teacher list.
std::string tagMineHold(TWebModule1& m) {
  const std::string teacher = m.contentValue("Laerer");
  const std::string chosen = m.contentValue("Hold");
  data::Query q(m.session);
  q.setSql("select distinct holdnavn as felt from holdfremtid where upper(lærer)=\"" + data::quoteSql(teacher) +
           "\" or  \",\"+upper(lærer)+\",\" like " + data::likePattern("%,", teacher, ",%") + " order by holdnavn");
  q.open();
  std::string out = "<option></option>";
  for (; !q.eof(); q.next()) {
    const std::string cls = q.field("felt").asString();
    out += "<option";
    if (cls == chosen) out += " selected ";
    out += ">" + htmlEscape(cls) + "</option>";
  }
  return out;
}

// `titel`: the search text and the chosen book; yields the title box.
std::string tagTitel(TWebModule1& m) {
  const orders::TitleChoice c = orders::takeTitleChoice(m, orders::ChoiceRuleKind::AnyColonLine);
  return htmlEscape(c.titleBox);
}

long long countLent(TWebModule1& m, const std::string& book, bool recalledOnly) {
  data::Query q(m.session);
  q.addSql("SELECT COUNT(DISTINCT Elevnummer) AS udlaan FROM \"ud2.db\" WHERE (Bognummer = " + book + ")");
  if (recalledOnly) q.addSql(" AND (Afleveres IS NOT NULL)");
  q.open();
  return q.field("udlaan").asInteger();
}

// `bogstatus`: copies owned, lent and recalled of the chosen book (0 when none is chosen).
std::string tagBogstatus(TWebModule1& m) {
  const std::string book = std::to_string(m.wf.chosenNumber);
  data::Query total(m.session);
  total.setSql("select total from bog2 where bognummer=:bognummer");
  total.setParam("bognummer", int64_t(m.wf.chosenNumber));
  total.open();
  const long long owned = total.eof() ? 0 : total.field("total").asInteger();
  return "Bognr " + book + " : Total " + std::to_string(owned) + ", Udlån " +
         std::to_string(countLent(m, book, false)) + ", Hjemkaldt " + std::to_string(countLent(m, book, true));
}

// `find_status`: the classes that have ordered the chosen book, with their teachers and
// sizes, under the total of their sizes.
std::string tagFindStatus(TWebModule1& m) {
  data::Query q(m.session);
  q.addSql("SELECT DISTINCT D.Holdnavn, D.Bognummer, d1.Lærer, d1.Antal FROM \"holdmidl.DB\" D, \"holdfremtid.db\" d1 "
           "WHERE (D.Bognummer = " +
           std::to_string(m.wf.chosenNumber) + ")");
  q.addSql(" AND (d1.Holdnavn = D.Holdnavn) ORDER BY D.Holdnavn, D.Bognummer, d1.Lærer, d1.Antal");
  q.open();
  long long sum = 0;
  std::string rows;
  for (; !q.eof(); q.next()) {
    sum += q.field("Antal").asInteger();
    rows += "<option>" + htmlEscape(q.field("Holdnavn").asString()) + ", " + htmlEscape(q.field("Lærer").asString()) +
            ", " + q.field("Antal").asString() + "</option>";
  }
  return "<option selected>Samlet bestilt " + std::to_string(sum) + "</option>" + rows;
}

// ------------------------------------------------------------------ order actions

// The subject of the posted class: its holdfremtid row under the teacher's initials,
// else the one row whose teacher list holds them; empty when neither settles it.
std::string classSubject(TWebModule1& m, const std::string& cls, const std::string& teacher) {
  data::Table classes(m.session, "Holdfremtid.DB");
  classes.open();
  if (classes.locate("holdnavn;lærer", {cls, teacher})) return classes.field("fag").asString();
  data::Query q(m.session);
  q.addSql("select * from holdfremtid where holdnavn=\"" + data::quoteSql(cls) + "\"");
  q.addSql("and " + orders::teacherMatchCondition(teacher));
  q.open();
  return q.recordCount() == 1 ? q.field("fag").asString() : std::string();
}

// The subject abbreviation of a book: its subject name in bog2 looked up in fag2.
std::string bookAbbreviation(TWebModule1& m, long long book) {
  data::Table books(m.session, "Bog2.DB");
  books.open();
  if (!books.locate("bognummer", {std::to_string(book)})) return {};
  const std::string subject = books.field("fag").asString();
  data::Table subjects(m.session, "fag2.DB");
  subjects.open();
  if (subject.empty() || !subjects.locate("navn", {subject})) return {};
  return subjects.field("forkortelse").asString();
}

// Creates or renews the next-year order of the posted class and chosen book. The order
// number is one above the highest in use, found and written in one transaction, so
// teachers ordering at the same moment never share a number.
void createOrder(TWebModule1& m) {
  const std::string teacher = m.contentValue("Laerer");
  const std::string cls = m.contentValue("Hold");
  if (!orders::acceptCreateForm(m, teacher, cls, kPasswordMessage, true)) return;
  const long long book = m.wf.chosenNumber;
  const std::string classFag = classSubject(m, cls, teacher);
  const std::string bookFag = bookAbbreviation(m, book);

  data::Transaction tx(m.session);
  data::Query last(m.session);
  last.setSql("select max(resnr) as sidste from holdmidl");
  last.open();
  const long long resnr = last.field("sidste").asInteger() + 1;

  data::Table orders(m.session, "holdmidl.DB");
  orders.open();
  if (orders.locate("holdnavn;bognummer", {cls, std::to_string(book)}))
    orders.edit();
  else
    orders.append();
  orders.setField("holdnavn", cls);
  orders.setField("fag", classFag.empty() ? bookFag : classFag);
  orders.setFieldValue("bognummer", data::Value::integer(book));
  orders.setField("forceres", bookFag != classFag ? "*" : "");
  orders.setFieldValue("resnr", data::Value::integer(resnr));
  orders.post();
  orders.close();
  tx.commit();
  m.wf.pageMessage.clear();
}

// The join of the teacher's order list: next-year orders of classes whose teacher list
// holds the initials (and, with the marker file, of the same subject).
std::vector<std::string> ownOrdersWhere(TWebModule1& m, const std::string& teacher) {
  std::vector<std::string> lines = {"where " + orders::teacherMatchCondition(teacher),
                                    "and h.holdnavn=f.holdnavn and  h.bognummer=b.bognummer"};
  if (classesBySubject(m)) lines.push_back("and h.fag=f.fag");
  return lines;
}

// Deletes the chosen order. Only an order in the teacher's own list goes: a number
// posted for another teacher's class deletes nothing.
void deleteOrder(TWebModule1& m) {
  SummerPageState& st = page();
  const std::string teacher = m.contentValue("Laerer");
  const std::optional<std::string> posted = orders::tickedForDeletion(m, st.overviewMessage, kOverviewPasswordMessage);
  if (!posted) return;
  const std::optional<long long> resnr = orders::parseWholeNumber(*posted);
  st.overviewMessage = orders::kNothingChosenMessage;
  if (!resnr) return;

  data::Transaction tx(m.session);
  data::Query own(m.session);
  own.addSql("select distinct h.holdnavn");
  own.addSql("from holdmidl h, holdfremtid f, bog2 b");
  for (std::string& line : ownOrdersWhere(m, teacher)) own.addSql(std::move(line));
  own.addSql("and h.resnr=" + std::to_string(*resnr));
  own.open();
  if (own.eof()) return;
  data::Table orders(m.session, "holdmidl.DB");
  orders.open();
  if (orders.locate("resnr;holdnavn", {std::to_string(*resnr), own.field("holdnavn").asString()})) {
    orders.deleteRecord();
    st.overviewMessage.clear();
  }
  orders.close();
  tx.commit();
}

// ------------------------------------------------------------------ the order list

std::string orderList(TWebModule1& m) {
  SummerPageState& st = page();
  const std::string teacher = m.contentValue("Laerer");
  std::string out =
      "</tr><tr><td align=right><input type=\"Submit\" name=\"Delete\"  onclick=\"return confirmSubmit('Er du sikker "
      "på, at du vil slette den valgte bestilling?')\" Value=\"Slet valgte post\"><B>&nbsp&nbsp" +
      st.overviewMessage +
      "&nbsp&nbsp&nbsp</B><input type=\"Submit\" name=\"retdato\"  Value=\"Opdater oversigt\"><BR><BR>";

  data::Query q(m.session);
  q.addSql("select distinct h.resnr,h.holdnavn,f.antal,h.bognummer, b.titel,h.fag, h.status");
  q.addSql("from holdmidl h, holdfremtid f, bog2 b");
  for (std::string& line : ownOrdersWhere(m, teacher)) q.addSql(std::move(line));
  q.addSql("order by h.resnr");  // in the order they were placed
  q.open();

  if (!m.wf.pageMessage.empty())
    out += "<br><B>" + m.wf.pageMessage +
           "</B><br><table style=\"border-collapse: collapse\"  border=1 CellSpacing=3 CellPadding=1><tr>";
  else
    out += "<br><table style=\"border-collapse: collapse\"  border=1  CellPadding=5><tr>";
  if (!q.isEmpty()) {
    out += "<td></td><td colspan=6><h2>Oversigt over de bestillinger til næste år/semester, du har lavet</h2></td></tr>"
           "<tr><td></td>";
    for (size_t c = 1; c <= 5; ++c) out += "<td>" + htmlEscape(q.fieldName(c)) + "</td>";
  }
  out += "</tr>";

  const std::string postedResnr = m.contentValue("resnr");
  const bool created = frame::isPosted(m, "opret");
  for (; !q.eof(); q.next()) {
    const std::string resnr = q.field(size_t(0)).asString();
    if (resnr == postedResnr || created)
      out += "<tr><td colspan=1><input type=radio checked name=\"resnr\" value=\"" + resnr + "\" onclick=\"affyr()\"></td>";
    else
      out += "<tr><td><input type=radio name=\"resnr\" value=\"" + resnr + "\" onclick=\"affyr()\"></td>";
    for (size_t c = 1; c <= 5; ++c) out += "<td>" + htmlEscape(q.field(c).asString()) + "</td>";
    out += "</tr>\r";
  }
  out += "</form></table><br>";
  return out;
}

// `bestilling`: the message and script block while no title is searched, then the
// posted delete or order, then the teacher's order list.
std::string tagBestilling(TWebModule1& m) {
  std::string out = frame::titleFormHead(m, frame::scriptBlock(m, kSommerPage));
  if (frame::isPosted(m, "Delete")) deleteOrder(m);
  if (frame::isPosted(m, "opret")) createOrder(m);
  if (frame::isPosted(m, "laerer") && m.wf.passwordAccepted) out += orderList(m);
  return out;
}

// `grid1`: the script block while a title is searched (so it is written once per page).
std::string tagGrid1(TWebModule1& m) {
  if (m.wf.searchText.empty() || frame::isPosted(m, "godkend")) return {};
  return frame::scriptBlock(m, kSommerPage);
}

std::string PageProducerSommerBestillingHTMLTag(TWebModule1& m, const frame::Tag& t) {
  const std::string& n = t.name;
  if (n == "mine_hold") return tagMineHold(m);
  if (n == "titel") return tagTitel(m);
  if (n == "match") return orders::plainTitleMatch(m);
  if (n == "bogstatus") return tagBogstatus(m);
  if (n == "find_status") return tagFindStatus(m);
  if (n == "bestilling") return tagBestilling(m);
  if (n == "grid1") return tagGrid1(m);
  if (n == "fejltekst") return frame::pageMessageAlert(m);
  if (n == "status" || n == "godkend" || n == "valgt") return {};
  return frame::workflowTag(m, t, kSommerPage).value_or("");
}

bool isFormPath(TWebModule1& m) { return data::equalsIgnoreCase(m.pathInfo(), "/form_bestil_sommer"); }

// The page with fresh page state. From the teacher menu (/form_bestil_sommer) the page
// is not built while summer ordering is closed: its buttons would write orders that
// the closed answer then hides.
std::string PageProducerSommerBestilling(TWebModule1& m) {
  if (isFormPath(m) && !m.settings.summerOrderingOpen) return {};
  frame::PageStateScope<SummerPageState> scope;
  return frame::produceTemplate(m, "PageProducerSommerBestilling", &PageProducerSommerBestillingHTMLTag);
}

// /form_bestil_sommer after the page: while the depot has summer ordering closed, the
// whole answer is the notice that it is closed.
void WebModule1Actionform_bestil_sommerAction(TWebModule1& m, bool&) {
  if (m.settings.summerOrderingOpen) return;
  m.response.content =
      m.settings.stylesheetHead + "<body><table><tr><td><H1>" + kClosedMessage + "</td></tr></table></body>";
}

const frame::PageRegistration kRegistration(
    {{"PageProducerSommerBestilling", &PageProducerSommerBestilling}},
    {{"WebModule1Actionform_bestil_sommerAction", &WebModule1Actionform_bestil_sommerAction}}, {});

}  // namespace
