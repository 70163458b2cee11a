// The individual loan page (/Udenkelt, /ludus_Udenkelt): a teacher hands one copy of a
// title directly to one student. The loan is written at once to the student loan table
// ud2 and, marked "EnkeltUd" with its end date, to webbestil_elev, where the depot's
// desktop system finds it and removes it with /sletenkelt once taken over (the depot
// transfer endpoints). The page lists the teacher's registered loans, each with a
// printable receipt.
//
// The page is the template PageProducerUdEnkelt on the workflow frame; its tags run in
// document order and pass the title and student choices and the messages along in one
// LoanPageState per request.
#include "pages/orders/individual_loans.h"

#include <cstdio>
#include <ctime>
#include <exception>

#include "data/db.h"
#include "data/quote.h"
#include "frame/clock.h"
#include "frame/html.h"
#include "frame/registry.h"
#include "frame/templates.h"
#include "frame/workflow.h"
#include "pages/lookup/student_loans_page.h"
#include "pages/orders/order_forms.h"
#include "pages/orders/title_search.h"

namespace orders {

namespace {

// The loan periods in the order the page lists them, with the days each adds to today:
// none for an unlimited loan, and the end of the school year for the last.
struct LoanPeriod {
  const char* choice;
  int days;
};
constexpr int kNoEnd = -1;
constexpr int kSchoolYearEnd = 0;
constexpr LoanPeriod kLoanPeriods[] = {
    {"Ubegrænset udlån", kNoEnd},        {"7 dage", 7}, {"14 dage", 14}, {"30 dage", 30}, {"90 dage", 90},
    {"Rest af skoleår", kSchoolYearEnd},
};

}  // namespace

std::string loanEndDate(std::string_view choice, int year, int month, int day) {
  const LoanPeriod* period = nullptr;
  for (const LoanPeriod& p : kLoanPeriods)
    if (choice == p.choice) period = &p;
  if (!period || period->days == kNoEnd) return {};
  char buf[32];
  if (period->days == kSchoolYearEnd) {
    // The coming 1 June: from 2 June on, the one of next year.
    const bool passed = month > 6 || (month == 6 && day > 1);
    std::snprintf(buf, sizeof buf, "01-06-%04d", passed ? year + 1 : year);
    return buf;
  }
  // Calendar arithmetic at noon, so that no daylight-saving change moves the day.
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day + period->days;
  tm.tm_hour = 12;
  tm.tm_isdst = -1;
  std::mktime(&tm);
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900);
  return buf;
}

std::string loanPeriodOptions(std::string_view posted) {
  std::string out;
  for (const LoanPeriod& p : kLoanPeriods)
    out += (posted == p.choice ? "<option selected>" : "<option>") + std::string(p.choice) + "</option>";
  return out;
}

namespace {

// A value written into the receipt: text in the receipt window, inside a single-quoted
// script string, inside a double-quoted attribute.
std::string receiptValue(std::string_view value) {
  return frame::htmlEscape(frame::jsEscape(frame::htmlEscape(value)));
}

}  // namespace

std::string loanReceipt(std::string_view today, std::string_view teacher, std::string_view book, std::string_view title,
                        std::string_view student) {
  return "<h1>Kvittering for bogudlån<br><br><H2>Dags dato d. " + receiptValue(today) + " har<br>læreren " +
         receiptValue(teacher) + " via WebMUNO udleveret:<br><br>" + receiptValue(book) + "     " +
         receiptValue(title) +
         "<br><br>til undertegnede<br><br><br><br><br>________________________________________<br>" +
         receiptValue(student);
}

}  // namespace orders

namespace {

using frame::htmlEscape;
using frame::TWebModule1;

const frame::WorkflowPage kUdEnkeltPage{
    {
        "Enkelt-udlån til en elev benyttes, når læreren vil registrere en bog han/hun udleverer direkte til en elev.",
        "Man skal angive lærer og password samt fremfinde eleven og titlen.",
        "",
        "Titlen fremsøges ved at angive lidt af et frit valg af titel, fag og forfatter",
        "F.eks. vil en søgning på: dansk ols rom",
        "finde titler i faget dansk af en forfatter med ols i navnet og med rom i titlen.",
        "Man kan også søge i et bestemt felt ved at skrive feltnavn=tekst, f.eks. fag=dansk eller forfatter=olsen",
        "",
        "Eleven fremfindes tilsvarende ved at angive lidt af et udvalg af fornavn, efternavn, klasse eller f.eks. "
        "kursistnummer",
        "",
        "Derefter kan bogen udlånes. BEMÆRK, AT SÅFREMT MAN IKKE FÅR ADVARSLER KAN BOGEN UMIDDELBART EFTER UDLEVERES",
    },
    false,
};

const char* const kPasswordMessage = "Ikke korrekt lærer/password";

// What the tags of one page pass on to later tags.
struct LoanPageState {
  orders::TitleChoice title;    // set by `titel`
  std::string studentSearch;    // set by `elevnavn`
  long long chosenStudent = 0;  // set by `elevnavn`, or by `matchelev` for a sole match
  std::string overviewMessage;
  std::string loanWarning;
};

// The state of the page being produced on this thread.
LoanPageState& page() { return frame::PageStateScope<LoanPageState>::current(); }

// The page's script block: the shared one with printdiv(), which writes a receipt into a
// window of its own for printing.
std::string scriptBlock(TWebModule1& m) {
  std::string block = frame::scriptBlock(m, kUdEnkeltPage);
  static const std::string kPrintdiv =
      "function printdiv(newstr)\r"
      "{\r"
      "var vindue=window.open('','_blank');\r"
      "vindue.document.write('<html><head><title></title></head><body>'+newstr+'</body></html>');\r"
      "vindue.document.close();\r"
      "return false;\r"
      "}\r";
  block.insert(block.rfind("</script>"), kPrintdiv);
  return block;
}

// ------------------------------------------------------------------ choices

// `titel`: the search text and the chosen book; yields the title box.
std::string tagTitel(TWebModule1& m) {
  LoanPageState& st = page();
  st.title = orders::takeTitleChoice(m, orders::ChoiceRuleKind::AnyColonLine);
  return htmlEscape(st.title.titleBox);
}

// `elevnavn`: the student search text and the chosen student; yields the search box.
// "Find ny elev" clears both; a picked line chooses its student, and the box then holds
// the student's number.
std::string tagElevnavn(TWebModule1& m) {
  LoanPageState& st = page();
  const std::string picked = m.contentValue("valgt_elev");
  if (frame::isPosted(m, "nysoeg_elev")) {
    st.studentSearch.clear();
    st.chosenStudent = 0;
  } else if (picked.find(':') != std::string::npos && !frame::isPosted(m, "godkend")) {
    st.chosenStudent = lookup::pickedStudentNumber(picked);
    st.studentSearch = std::to_string(st.chosenStudent);
  } else {
    st.studentSearch = m.contentValue("elevnavn");
    st.chosenStudent = 0;
  }
  return htmlEscape(st.studentSearch);
}

// `matchelev`: the students matching the search text; a sole match is chosen at once.
std::string tagMatchelev(TWebModule1& m) {
  LoanPageState& st = page();
  if (st.studentSearch.empty()) return "Det duer ikke";
  data::Query q(m.session);
  lookup::setStudentSearch(
      q, "select elevnr," + m.settings.studentNameExpr + " +\" \"+stamklasse as navn from elev2 where ",
      st.studentSearch);
  q.open();
  return lookup::studentOptions(q, "<option>Ingen elever matchede</option>", st.chosenStudent);
}

// ------------------------------------------------------------------ writes

// Deletes the posted web order (the order page's rule; this page offers no control for
// it). A teacher deletes only an own order.
void deleteOrder(TWebModule1& m) {
  LoanPageState& st = page();
  const std::optional<std::string> resnr = orders::tickedForDeletion(m, st.overviewMessage, kPasswordMessage);
  if (!resnr) return;
  const bool deleted = orders::deleteOwnWebOrder(m.session, *resnr, m.contentValue("Laerer"));
  st.overviewMessage = deleted ? std::string() : orders::kNothingChosenMessage;
}

// Gives webbestil_elev its end-date column when a depot's table still has the four
// columns of the sub-group rows only.
void ensureEndDateColumn(TWebModule1& m) {
  data::Table registrations(m.session, "webbestil_elev.db");
  registrations.open();
  const size_t columns = registrations.fieldCount();
  registrations.close();
  if (columns != 4) return;
  data::Query alter(m.session);
  alter.addSql("ALTER TABLE \"webbestil_elev.db\" ");
  alter.addSql(" ADD \"webbestil_elev.db\".\"Slutdato\" CHAR(10)");
  alter.execSql();
}

// Whether the table has a row whose key column holds the number.
bool exists(TWebModule1& m, const char* table, const char* column, long long number) {
  data::Query q(m.session);
  q.setSql(std::string("select count(*) as n from ") + table + " where " + column + "=:nummer");
  q.setParam("nummer", int64_t(number));
  q.open();
  return q.field("n").asInteger() > 0;
}

// Registers the loan of the chosen book to the chosen student: a ud2 row (the student
// holds the book from now) and a webbestil_elev row "EnkeltUd" for the depot, both or
// neither. A student who already has the title gets a warning and nothing is written. A
// depot that cannot be written (busy past the timeout, a full disk) fails the request
// with the error page and keeps nothing: it is no warning about the student.
void createLoan(TWebModule1& m) {
  LoanPageState& st = page();
  const std::string posted = m.contentValue("Laerer");
  if (!m.wf.passwordAccepted || posted.empty()) {
    m.wf.pageMessage = kPasswordMessage;
    return;
  }
  const std::string teacher = orders::depotInitials(m.session, posted);
  const long long student = st.chosenStudent;
  const long long book = m.wf.chosenNumber;
  // A forged drop-down line may name a student or title the depot does not have; the
  // loan would then stand in ud2 for nobody.
  if (student == 0 || book == 0 || !exists(m, "elev2", "elevnr", student) || !exists(m, "bog2", "bognummer", book)) {
    m.wf.pageMessage = "Mangler at vælge titel eller elev";
    return;
  }
  const std::tm now = frame::localNow();
  const std::string endDate =
      orders::loanEndDate(m.contentValue("Slutdato"), now.tm_year + 1900, now.tm_mon + 1, now.tm_mday);
  char today[16];
  std::strftime(today, sizeof today, "%Y-%m-%d", &now);
  const std::string studentText = std::to_string(student);
  const std::string bookText = std::to_string(book);

  // One writer at a time from the check to the last row: two requests for the same
  // student and title cannot both find the title missing.
  data::Transaction tx(m.session);
  ensureEndDateColumn(m);
  data::Table loans(m.session, "Ud2.DB");
  loans.open();
  if (loans.locate("Elevnummer;bognummer", {studentText, bookText})) {
    st.loanWarning =
        "Elev nummer: " + studentText + " har allerede bogen: " + bookText + ". Må IKKE udleveres igen!";
  } else {
    loans.appendRecord({data::Value::integer(student), data::Value::integer(book), data::Value::null(),
                        data::Value::null(), data::Value::text(teacher), data::Value::null(),
                        data::Value::text(today), data::Value::null(), data::Value::null()});
    // The teacher's registration of the same loan may still wait for the depot (the
    // copy came back before the depot took it over): it already tells the depot.
    data::Table registrations(m.session, "webbestil_elev.db");
    registrations.open();
    if (!registrations.locate("laerer;hold;bognummer;elevnummer", {teacher, "EnkeltUd", bookText, studentText}))
      registrations.appendRecord({data::Value::text(teacher), data::Value::text("EnkeltUd"),
                                  data::Value::integer(book), data::Value::integer(student),
                                  endDate.empty() ? data::Value::null() : data::Value::text(endDate)});
  }
  tx.commit();
  m.wf.pageMessage.clear();
}

// ------------------------------------------------------------------ the overview

// The teacher's registered individual loans, each with its receipt button, by book and
// student: the order of the depot's key, on either engine.
std::string overview(TWebModule1& m) {
  const std::string teacher = orders::depotInitials(m.session, m.contentValue("laerer"));
  data::Query q(m.session);
  q.setSql("select w.*, " + m.settings.studentNameExpr +
           "+\" \"+e.stamklasse as navn, b.titel,e.elevnr,b.bognummer from webbestil_elev w, elev2 e, bog2 b where "
           "hold=\"EnkeltUd\" and laerer=\"" +
           data::quoteSql(teacher) + "\" and e.elevnr=w.elevnummer and b.bognummer=w.bognummer"
           " order by w.bognummer, w.elevnummer");
  q.open();

  std::string out;
  if (!m.wf.pageMessage.empty())
    out = "<br><B>" + m.wf.pageMessage + "</B><br><table style=\"border-collapse: collapse\" border=1><tr>";
  else
    out = "<br><table style=\"border-collapse: collapse\" border=1 cellpadding=3><tr>";
  static constexpr size_t kShown[] = {0, 4, 5, 6};  // laerer, Slutdato, navn, titel
  if (!q.isEmpty()) {
    out += "<td colspan=4><h2>Oversigt over registrerede udlån</h2></td></tr><tr>";
    for (size_t c : kShown)
      if (c < q.fieldCount()) out += "<td>" + htmlEscape(q.fieldName(c)) + "</td>";
  }
  out += "</tr>";

  const std::string today = frame::formatNow("%d-%m-%Y");
  for (; !q.eof(); q.next()) {
    out += "<tr>";
    for (size_t c : kShown)
      if (c < q.fieldCount()) out += "<td>" + htmlEscape(q.field(c).asString()) + "</td>";
    // The receipt opens in a window of its own; the button posts nothing, and the row
    // leaves the page's form open for the rows after it.
    out += "</td><td>\n <button type=\"button\" onclick=\"printdiv('" +
           orders::loanReceipt(today, q.field("laerer").asString(), q.field("bognummer").asString(),
                               q.field("titel").asString(), q.field("navn").asString()) +
           "')\">Print kvittering</button></tr>\r";
    out += scriptBlock(m);
  }
  out += "</table><br>";
  return out;
}

// `bestilling`: the message and script block while no title is searched, then the
// posted delete or loan, then the loan warning or the teacher's overview.
std::string tagBestilling(TWebModule1& m) {
  LoanPageState& st = page();
  std::string out = frame::titleFormHead(m, scriptBlock(m));
  if (frame::isPosted(m, "Delete")) deleteOrder(m);
  if (frame::isPosted(m, "opret")) createLoan(m);
  if (frame::isPosted(m, "laerer") && m.wf.passwordAccepted) {
    if (!st.loanWarning.empty())
      out += "<br><hr><H2>" + st.loanWarning + "</H2><hr>";
    else
      out += overview(m);
  }
  return out;
}

std::string tagGrid1(TWebModule1& m) {
  if (m.wf.searchText.empty() || frame::isPosted(m, "godkend")) return {};
  return scriptBlock(m);
}

std::string PageProducerUdEnkeltHTMLTag(TWebModule1& m, const frame::Tag& t) {
  const std::string& n = t.name;
  if (n == "mulig_slutdato") return orders::loanPeriodOptions(m.contentValue("Slutdato"));
  if (n == "titel") return tagTitel(m);
  if (n == "match") return orders::plainTitleMatch(m);
  if (n == "elevnavn") return tagElevnavn(m);
  if (n == "matchelev") return tagMatchelev(m);
  if (n == "bestilling") return tagBestilling(m);
  if (n == "grid1") return tagGrid1(m);
  if (n == "slutdato" || n == "valgt" || n == "valgt_elev" || n == "godkend") return {};
  return frame::workflowTag(m, t, kUdEnkeltPage).value_or("");
}

// The page with fresh page state: the tags of one request share it, no other request does.
std::string PageProducerUdEnkelt(TWebModule1& m) {
  frame::PageStateScope<LoanPageState> scope;
  return frame::produceTemplate(m, "PageProducerUdEnkelt", &PageProducerUdEnkeltHTMLTag);
}

const frame::PageRegistration kRegistration({{"PageProducerUdEnkelt", &PageProducerUdEnkelt}}, {}, {});

}  // namespace
