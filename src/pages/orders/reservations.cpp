// The reservation page: a teacher reserves copies of a title for one of the teacher's
// classes for a later period of the school year. The reservation is a `reservation` row;
// its hand-out and return dates are set by double clicks in a year calendar that colours
// each remaining day by how many copies are still free. A deleted reservation stays in
// the table marked `redigeret` = "SL" and counts nowhere.
//
// The page is the template PageProducerRes on the workflow frame; its tags run in
// document order and pass the title choice, the messages, the selected reservation and
// the day tables along in one ResPageState per request.
#include "pages/orders/reservations.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <utility>
#include <vector>

#include "data/db.h"
#include "frame/audit.h"
#include "frame/access.h"
#include "frame/clock.h"
#include "frame/html.h"
#include "frame/registry.h"
#include "frame/templates.h"
#include "frame/workflow.h"
#include "pages/orders/order_forms.h"
#include "pages/orders/title_search.h"

namespace orders {

bool isRealDate(int year, int month, int day) {
  static constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int last = kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= last;
}

namespace {

// Reads a run of 1..maxDigits decimal digits at `pos`; -1 when there is none.
int readNumber(std::string_view text, size_t& pos, size_t minDigits, size_t maxDigits) {
  size_t start = pos;
  int value = 0;
  while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9')
    value = value * 10 + (text[pos++] - '0');
  return pos - start < minDigits ? -1 : value;
}

}  // namespace

std::optional<CalendarDate> parseDateText(std::string_view text) {
  size_t pos = 0;
  int a = readNumber(text, pos, 1, 4);
  size_t firstDigits = pos;
  if (a < 0 || pos >= text.size() || text[pos++] != '-') return std::nullopt;
  int b = readNumber(text, pos, 1, 2);
  if (b < 0 || pos >= text.size() || text[pos++] != '-') return std::nullopt;
  CalendarDate d;
  if (firstDigits == 4) {  // yyyy-mm-dd
    int c = readNumber(text, pos, 1, 2);
    d = {a, b, c};
  } else if (firstDigits <= 2) {  // dd-mm-yyyy
    int c = readNumber(text, pos, 4, 4);
    d = {c, b, a};
  } else {
    return std::nullopt;
  }
  if (pos != text.size() || !isRealDate(d.year, d.month, d.day)) return std::nullopt;
  return d;
}

// Civil-calendar day counting (proleptic Gregorian, eras of 400 years).
long long dayNumber(CalendarDate date) {
  long long y = date.year - (date.month <= 2 ? 1 : 0);
  long long era = (y >= 0 ? y : y - 399) / 400;
  long long yoe = y - era * 400;
  long long mp = (date.month + 9) % 12;
  long long doy = (153 * mp + 2) / 5 + date.day - 1;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CalendarDate dateOfDayNumber(long long days) {
  days += 719468;
  long long era = (days >= 0 ? days : days - 146096) / 146097;
  long long doe = days - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  int day = int(doy - (153 * mp + 2) / 5 + 1);
  int month = int(mp < 10 ? mp + 3 : mp - 9);
  int year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
  return {year, month, day};
}

std::string dateText(CalendarDate date) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", date.day, date.month, date.year);
  return buf;
}

CalendarDate schoolYearStart(CalendarDate today) { return {today.month >= 8 ? today.year : today.year - 1, 8, 1}; }

const char* monthAbbreviation(int month) {
  static constexpr const char* kNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  return month >= 1 && month <= 12 ? kNames[month - 1] : "";
}

std::string readableClassList(std::string_view dayList) {
  std::vector<std::string_view> names;
  size_t start = 0;
  while (start <= dayList.size()) {
    size_t end = dayList.find(',', start);
    if (end == std::string_view::npos) end = dayList.size();
    std::string_view name = dayList.substr(start, end - start);
    if (!name.empty() && std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    start = end + 1;
  }
  std::string out;
  for (std::string_view name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

}  // namespace orders

namespace {

using frame::htmlEscape;
using frame::TWebModule1;
using orders::CalendarDate;

const frame::WorkflowPage kResPage{
    {
        "Reservationssystemet benyttes til at reservere bøger, som først skal benyttes senere på skoleåret",
        "Man skal angive lærer, password og hold samt fremfinde titlen.",
        "",
        "Titlen fremsøges ved at angive lidt af et frit valg af titel, fag og forfatter",
        "F.eks. vil en søgning på: dansk gyl",
        "finde titler i faget dansk fra forlaget Gyldendal eller af en forfatter med gyl i navnet.",
        "",
        "Derefter kan man oprette en ny bestilling.",
        "",
        "Husk, at man efterfølgende skal vælge udleveringsdato og evt. hjemkaldelsesdato for at reservationen "
        "træder i kraft",
        "Til hjælp for dette har man en oversigt over titlens reservationer forneden.",
    },
    false,
};

const char* const kPasswordMessage = "Ikke korrekt lærer/password";

// The school year has days 0 (the first of August) to 365; the day tables hold no more.
constexpr int kLastDay = 365;

// What the tags of one page pass on to later tags.
struct ResPageState {
  orders::TitleChoice title;    // set by `titel`
  std::string overviewMessage;  // shown next to the delete button
  // The selected reservation (the checked radio of the list): its copies and its period
  // as days of the school year. No selection: need 0 and an empty period.
  long long need = 0;
  long long selectedFrom = kLastDay + 1;
  long long selectedTo = kLastDay;
  // Per day of the school year: the classes using copies ("," then ",NAME" per use)
  // and the copies in use.
  std::array<std::string, kLastDay + 1> dayClasses;
  std::array<long long, kLastDay + 1> dayCounts{};
};

// The state of the page being produced on this thread.
ResPageState& page() { return frame::PageStateScope<ResPageState>::current(); }

CalendarDate today() {
  const std::tm tm = frame::localNow();
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

// The posted number as an integer; nullopt for anything that is not a whole number.
std::optional<long long> postedInteger(TWebModule1& m, const char* field) {
  const std::string text = m.contentValue(field);
  if (text.empty() || text.size() > 18) return std::nullopt;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  if (!end || *end != '\0') return std::nullopt;
  return value;
}

data::Value textOrNull(const std::string& text) { return text.empty() ? data::Value::null() : data::Value::text(text); }

// The day of the school year that a stored date text names; nullopt when the text is
// empty or no date (a date typed by hand is stored as it came, and must not stop the page).
std::optional<long long> schoolDay(const std::string& text, CalendarDate start) {
  std::optional<CalendarDate> d = orders::parseDateText(text);
  if (!d) return std::nullopt;
  return orders::dayNumber(*d) - orders::dayNumber(start);
}

// Adds one use of `copies` copies by `cls` to the days from..to of the school year; the
// part of the period outside the year's days counts nowhere.
void countDays(ResPageState& st, long long from, long long to, const std::string& cls, long long copies) {
  if (from < 0) from = 0;
  if (to > kLastDay) to = kLastDay;
  for (long long d = from; d <= to; ++d) {
    st.dayClasses[size_t(d)] += "," + cls;
    st.dayCounts[size_t(d)] += copies;
  }
}

// ------------------------------------------------------------------ tags before the list

// `passwd`: the posted password when it is a credential of the posted teacher (the code,
// compared exactly, or a hand-over credential; this page takes no school-system code).
// An empty password never opens a blank code.
std::string tagPasswd(TWebModule1& m) {
  const std::string initials = m.contentValue("Laerer");
  const std::string password = m.contentValue("password");
  const std::optional<std::string> teacher = frame::teacherOfCredential(m, initials, password);
  if (!teacher) return {};
  m.actor.teacher = *teacher;
  m.actor.credential = password;
  m.wf.passwordAccepted = true;
  return htmlEscape(password);
}

// `titel`: the search text and the chosen book; yields the title box.
std::string tagTitel(TWebModule1& m) {
  ResPageState& st = page();
  st.title = orders::takeTitleChoice(m, orders::ChoiceRuleKind::AnyColonLine);
  return htmlEscape(st.title.titleBox);
}

// ------------------------------------------------------------------ the three writes

// Creates a reservation of the chosen book for the posted class, without dates. Its
// number is one above the highest; reading it and appending the row are one transaction,
// so two teachers pressing at the same moment never share a number. The row carries the
// initials as the depot keeps them, whatever letter case was typed.
void createReservation(TWebModule1& m) {
  const std::string posted = m.contentValue("Laerer");
  const std::string cls = m.contentValue("Hold");
  long long classSize = 0;
  {
    data::Table classes(m.session, "Holdfuld.DB");
    classes.open();
    if (!cls.empty() && classes.locate("hold", {cls})) classSize = classes.field("Antal").asInteger();
  }
  if (!orders::acceptCreateForm(m, posted, cls, kPasswordMessage)) return;
  const std::string teacher = orders::depotInitials(m.session, posted);
  const long long book = m.wf.chosenNumber;
  char created[16];
  CalendarDate now = today();
  std::snprintf(created, sizeof created, "%04d-%02d-%02d", now.year, now.month, now.day);

  data::Transaction tx(m.session);
  data::Query last(m.session);
  last.setSql("select max(resnr) as sidste from reservation");
  last.open();
  const long long resnr = last.field("sidste").asInteger() + 1;
  last.close();
  data::Table reservations(m.session, "reservation.DB");
  reservations.open();
  reservations.appendRecord({data::Value::integer(resnr), data::Value::integer(book), data::Value::text(teacher),
                             data::Value::text(cls), data::Value::null(), data::Value::null(),
                             data::Value::text(created), data::Value::integer(classSize), data::Value::null(),
                             data::Value::null(), data::Value::null(), textOrNull(m.contentValue("titel"))});
  reservations.close();
  tx.commit();
  m.wf.pageMessage.clear();
}

// Sets the hand-out date ("ud") or the return date of the posted reservation to the day
// double-clicked in the calendar. Only the teacher who made it (initials compared without
// regard to case), with a valid password, changes it; anyone else is ignored without a
// message. A text that is no day of the
// calendar, or a return date before the hand-out date, is refused with a message and
// stores nothing: such a period would count on no day while its receipt confirms it.
void setReservationDate(TWebModule1& m) {
  std::optional<long long> resnr = postedInteger(m, "resnr");
  if (!resnr) return;
  data::Table reservations(m.session, "reservation.DB");
  reservations.open();
  if (!reservations.locate("resnr", {std::to_string(*resnr)})) return;
  if (!m.wf.passwordAccepted || !data::equalsIgnoreCase(reservations.field("laerer").asString(), m.contentValue("Laerer")))
    return;
  const std::string posted = m.contentValue("uddato");
  const std::optional<CalendarDate> date = orders::parseDateText(posted);
  if (!date) {
    m.wf.pageMessage = "Datoen " + htmlEscape(posted) + " findes ikke i kalenderen";
    return;
  }
  const bool handOut = m.contentValue("udhjem") == "ud";
  const std::optional<CalendarDate> other =
      orders::parseDateText(reservations.field(handOut ? "hjemdato" : "uddato").asString());
  const long long day = orders::dayNumber(*date);
  if (other && (handOut ? orders::dayNumber(*other) < day : day < orders::dayNumber(*other))) {
    m.wf.pageMessage = "Hjemkaldelsesdatoen må ikke ligge før udleveringsdatoen";
    return;
  }
  data::Transaction tx(m.session);
  reservations.edit();
  reservations.setField(handOut ? "uddato" : "hjemdato", orders::dateText(*date));
  reservations.post();
  tx.commit();
}

// Marks the posted reservation deleted ("SL"); the row stays in the table.
void deleteReservation(TWebModule1& m) {
  ResPageState& st = page();
  if (!orders::tickedForDeletion(m, st.overviewMessage, kPasswordMessage)) return;
  std::optional<long long> resnr = postedInteger(m, "resnr");
  data::Table reservations(m.session, "reservation.DB");
  reservations.open();
  if (!resnr || !reservations.locate("resnr", {std::to_string(*resnr)})) {
    st.overviewMessage = orders::kNothingChosenMessage;
    return;
  }
  reservations.edit();
  reservations.setField("redigeret", "SL");
  reservations.post();
  st.overviewMessage.clear();
}

// ------------------------------------------------------------------ the list

// The reservations of the chosen book with their radio buttons; the checked one (the
// posted number, or after "opret" the new one, the last) becomes the selected
// reservation whose period and copies the calendar judges.
std::string reservationList(TWebModule1& m) {
  ResPageState& st = page();
  const CalendarDate start = orders::schoolYearStart(today());
  st.need = 0;
  st.selectedFrom = kLastDay + 1;
  st.selectedTo = kLastDay;

  data::Query q(m.session);
  q.setSql("select * from reservation where not redigeret=\"SL\" and bognummer= " + std::to_string(m.wf.chosenNumber));
  q.open();

  static constexpr size_t kShown[] = {1, 2, 3, 4, 5, 7, 11};
  std::string out = m.wf.pageMessage.empty() ? std::string("<br><table border=1><tr>")
                                             : "<br><B>" + m.wf.pageMessage + "</B><br><table border=1><tr>";
  out += "<td>" + htmlEscape(q.fieldName(0)) + "</td>";
  for (size_t c : kShown) out += "<td>" + htmlEscape(q.fieldName(c)) + "</td>";
  out += "</tr>";

  const std::string postedResnr = m.contentValue("resnr");
  const bool created = frame::isPosted(m, "opret");
  for (; !q.eof(); q.next()) {
    const std::string resnr = q.field(size_t(0)).asString();
    const bool selected = created || resnr == postedResnr;
    out += std::string(selected ? "<tr><td><input type=radio checked name=\"resnr\" value=\""
                                : "<tr><td><input type=radio name=\"resnr\" value=\"") +
           htmlEscape(resnr) + "\" onclick=\"affyr()\"></td>";
    if (selected) {
      st.selectedFrom = schoolDay(q.field("Uddato").asString(), start).value_or(kLastDay + 1);
      st.selectedTo = schoolDay(q.field("Hjemdato").asString(), start).value_or(kLastDay);
      st.need = q.field("Antal").asInteger();
    }
    for (size_t c : kShown) out += "<td>" + htmlEscape(q.field(c).asString()) + "</td>";
    out += "</tr>";
  }

  out +=
      "</table><br>"
      "<input type=\"Submit\" name=\"Delete\"  onclick=\"return confirmSubmit('Er du sikker på, at du vil slette "
      "den valgte reservation?')\" Value=\"Slet valgte post\">"
      "<B>&nbsp&nbsp" +
      st.overviewMessage +
      "&nbsp&nbsp&nbsp</B>"
      "<input type=\"Submit\" name=\"retdato\"  Value=\"Opdater oversigt\"><BR><BR>"
      "<input checked name=\"udhjem\" type=radio value=\"ud\">Vælg/Ret udleveringsdato"
      "<input         name=\"udhjem\" type=radio value=\"hjem\">Vælg/Ret hjemkaldelsesdato";
  out += m.contentValue("aktiv_vaek") == "on"
             ? "<Input type=\"checkbox\"   checked name=\"aktiv_vaek\"  onclick=\"affyr()\">Medregn valgte "
               "reservations antal"
             : "<Input type=\"checkbox\"   name=\"aktiv_vaek\" onclick=\"affyr()\" >Medregn valgte reservations "
               "antal";
  // The id lets the calendar's double click (saetdato) put the chosen day into the field.
  out +=
      "<Table border=1><tr><td><b>Dobbeltklik på datoen i kalenderen for at vælge dato   </b></td></tr></Table>"
      "<Input type=\"hidden\"   name=\"uddato\"  id=\"uddato\">    <br>";
  return out;
}

// `reservation`: the posted delete, date and new reservation, then the list of the
// chosen book; without a search (or on the receipt) the message and the script block.
std::string tagReservation(TWebModule1& m) {
  if (!m.wf.searchText.empty() && !frame::isPosted(m, "godkend")) {
    if (frame::isPosted(m, "Delete")) deleteReservation(m);
    if (frame::isPosted(m, "uddato")) setReservationDate(m);
    if (frame::isPosted(m, "opret")) createReservation(m);
    return reservationList(m);
  }
  if (frame::isPosted(m, "opret")) m.wf.pageMessage = "Du skal først vælge titel, lærer, password og hold";
  return frame::messageAndScript(m, frame::scriptBlock(m, kResPage));
}

// ------------------------------------------------------------------ the calendar

// Fills the day tables: copies lent to classes (from today to their return date, or to
// the end of the year when they have none) and the dated reservations that are not
// deleted (from hand-out to return date, or to the end of the year).
void fillDayTables(TWebModule1& m, CalendarDate start, long long todayDay) {
  ResPageState& st = page();
  st.dayClasses.fill(",");
  st.dayCounts.fill(0);
  const std::string book = std::to_string(m.wf.chosenNumber);

  // Every lent copy counts once, for the first class (by name) that holds the title and
  // that its student belongs to: a student in two such classes, or a class with two loan
  // rows of the title, must not make one copy two.
  std::vector<std::string> holders;
  {
    data::Query classes(m.session);
    classes.setSql("select distinct holdnr from hold2win where bognummer = " + book + " order by holdnr");
    classes.open();
    for (; !classes.eof(); classes.next()) holders.push_back(classes.field("holdnr").asString());
  }
  data::Query copies(m.session);
  copies.setSql("select d1.afleveres, d3.klasse from \"Ud2.DB\" d1, \"elev2.DB\" d3 where d1.bognummer = " + book +
                " and d1.elevnummer = d3.elevnr order by d1.afleveres");
  copies.open();
  // (return day, class) -> copies, in the order the uses are added to the days.
  std::map<std::pair<long long, std::string>, long long> uses;
  for (; !copies.eof(); copies.next()) {
    const std::string memberships = data::upperDanish(copies.field("klasse").asString());
    for (const std::string& cls : holders) {
      if (memberships.find("," + data::upperDanish(cls) + ",") == std::string::npos) continue;
      const long long to = schoolDay(copies.field("afleveres").asString(), start).value_or(kLastDay);
      ++uses[{to, cls}];
      break;
    }
  }
  for (const auto& [key, count] : uses) countDays(st, todayDay, key.first, key.second, count);

  data::Query reserved(m.session);
  reserved.setSql("select * from reservation where bognummer= " + book +
                  " and not redigeret=\"SL\" order by uddato,hjemdato");
  reserved.open();
  for (; !reserved.eof(); reserved.next()) {
    std::optional<long long> from = schoolDay(reserved.field("Uddato").asString(), start);
    if (!from) continue;  // no hand-out date yet: the reservation counts in no day
    long long to = schoolDay(reserved.field("hjemdato").asString(), start).value_or(kLastDay);
    countDays(st, *from, to, reserved.field("hold").asString(), reserved.field("antal").asInteger());
  }
}

// One day cell of the calendar (a day from today on).
std::string dayCell(TWebModule1& m, long long d, const std::string& date) {
  ResPageState& st = page();
  const bool inSelection = d >= st.selectedFrom && d <= st.selectedTo;
  const long long free = m.wf.stockTotal - st.dayCounts[size_t(d)];
  const long long credit = inSelection && m.contentValue("aktiv_vaek") != "on" ? st.need : 0;
  const std::string colour = frame::stockColour(m.wf.chosenNumber != 0, free, st.need, credit);
  if (inSelection && colour == "FF4500") m.wf.problem = true;
  const std::string classes = htmlEscape(frame::jsEscape(orders::readableClassList(st.dayClasses[size_t(d)])));
  return "<td " + frame::stockColourAttribute(colour) +
         (inSelection ? " ><b id=\"" : " ><center bgcolor=\"white\" id=\"") + date + "\" ondblClick=\"saetdato('" +
         date + "')\"  onclick=\"document.getElementById('holdoversigt').value='" + classes + "'\">" +
         std::to_string(st.dayCounts[size_t(d)]) + (inSelection ? "</b></td>" : "</center></td>");
}

// `grid1`: the script block and the year calendar of the chosen book with its legend,
// the class box and the receipt button.
std::string tagGrid1(TWebModule1& m) {
  if (m.wf.searchText.empty() || frame::isPosted(m, "godkend")) return {};
  const CalendarDate now = today();
  const CalendarDate start = orders::schoolYearStart(now);
  const long long startDay = orders::dayNumber(start);
  const long long todayDay = orders::dayNumber(now) - startDay;

  data::Query stock(m.session);
  stock.setSql("select total,antal from bog2 where bognummer=:bognummer");
  stock.setParam("bognummer", int64_t(m.wf.chosenNumber));
  stock.open();
  m.wf.stockTotal = stock.field("total").asInteger();
  m.wf.stockOut = stock.field("antal").asInteger();
  fillDayTables(m, start, todayDay);

  std::string out = frame::scriptBlock(m, kResPage);
  out += "<table><tr><td rowspan 5><table border=1><td bgcolor=\"87CEFA\"></td>";
  for (int day = 1; day <= 31; ++day) {
    char number[4];
    std::snprintf(number, sizeof number, "%02d", day);
    out += "<td bgcolor=\"87CEFA\">" + std::string(number) + "</td>";
  }
  for (int row = 1; row <= 12; ++row) {
    const int month = (8 + row - 2) % 12 + 1;
    const int year = month >= 8 ? start.year : start.year + 1;
    const CalendarDate caption = orders::dateOfDayNumber(startDay + 15 + 30 * (row - 1));
    out += "<tr><td bgcolor=\"87CEFA\">" + std::string(orders::monthAbbreviation(caption.month)) + "</td>";
    for (int day = 1; day <= 31; ++day) {
      if (!orders::isRealDate(year, month, day)) continue;
      const CalendarDate date{year, month, day};
      const long long d = orders::dayNumber(date) - startDay;
      if (d < todayDay) {
        out += "<td bgcolor=\"808080\"></td>";
        continue;
      }
      out += dayCell(m, d, orders::dateText(date));
    }
    out += "</tr>";
  }
  out += "</table><td><table><tr><td></td><td colspan=2>Total: " + std::to_string(m.wf.stockTotal) + "</td></tr>";
  out += frame::stockLegend();
  out +=
      "<tr><td height=10></td></tr><tr><td width=10></td><td height=10 width=10><b>Fed</b></td>"
      "<td>Valgte reservation</td></tr></table></table>";
  // The id lets a click on a day show the day's classes in the box.
  out +=
      "<textarea name=\"holdoversigt\" id=\"holdoversigt\" rows=2 cols=80></textarea>"
      "<input type=\"Submit\" name=\"godkend\"  Value=\"Godkend/Kvittering\"><br>";
  return out;
}

// `godkend`: the receipt of the posted reservation, with the overlap warning when the
// calendar found a day without enough copies in its period.
std::string tagGodkend(TWebModule1& m) {
  if (!frame::isPosted(m, "godkend")) return {};
  std::optional<long long> resnr = postedInteger(m, "resnr");
  if (!resnr) return {};
  data::Table reservations(m.session, "reservation.DB");
  reservations.open();
  if (!reservations.locate("resnr", {std::to_string(*resnr)})) return {};
  std::string out = "<p><H1>Bogen er reserveret i perioden " + htmlEscape(reservations.field("Uddato").asString()) +
                    " til " + htmlEscape(reservations.field("hjemdato").asString()) + "</H1>";
  if (frame::isPosted(m, "problem"))
    out += "<br>Bemærk, at der var overlap med andre reservationer, så bogdepotet ikke kan garantere udleveringen";
  return out;
}

std::string PageProducerResHTMLTag(TWebModule1& m, const frame::Tag& t) {
  const std::string& n = t.name;
  if (n == "passwd") return tagPasswd(m);
  if (n == "titel") return tagTitel(m);
  if (n == "match") return orders::plainTitleMatch(m);
  if (n == "reservation") return tagReservation(m);
  if (n == "grid1") return tagGrid1(m);
  if (n == "godkend") return tagGodkend(m);
  if (n == "valgt") return {};
  if (n == "valgt_hold") return htmlEscape(m.contentValue("hold"));
  return frame::workflowTag(m, t, kResPage).value_or("");
}

// The page with fresh page state: the tags of one request share it, no other request does.
std::string PageProducerRes(TWebModule1& m) {
  frame::PageStateScope<ResPageState> scope;
  return frame::produceTemplate(m, "PageProducerRes", &PageProducerResHTMLTag);
}

const frame::PageRegistration kRegistration({{"PageProducerRes", &PageProducerRes}}, {}, {});

}  // namespace
