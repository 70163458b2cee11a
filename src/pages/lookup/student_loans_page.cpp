// The student loans page (/form_elev, /elevlaan, /ludus_elevlaan): a teacher, or a student
// handed over by the school administration, types parts of a student's name, picks the
// student from the matches and opens the student's loan list on /record (all titles or
// only the recalled ones). Reads only. Also the student search that the individual loan
// page shares (student_loans_page.h).
#include "pages/lookup/student_loans_page.h"

#include <cerrno>
#include <cstdlib>

#include "data/error.h"
#include "frame/html.h"
#include "frame/registry.h"
#include "frame/templates.h"
#include "frame/workflow.h"
#include "data/quote.h"
#include "pages/orders/title_search.h"

namespace lookup {
namespace {

std::vector<std::string_view> splitWords(std::string_view text) {
  std::vector<std::string_view> words;
  size_t start = 0;
  for (size_t blank = text.find(' '); blank != std::string_view::npos; blank = text.find(' ', start)) {
    words.push_back(text.substr(start, blank - start));
    start = blank + 1;
  }
  words.push_back(text.substr(start));
  return words;
}

// A whole decimal integer with an optional sign that fits a long long.
bool parseInteger(std::string_view text, long long& out) {
  std::string_view digits = text;
  if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) digits.remove_prefix(1);
  if (digits.empty()) return false;
  for (char c : digits)
    if (c < '0' || c > '9') return false;
  errno = 0;
  out = std::strtoll(std::string(text).c_str(), nullptr, 10);
  return errno == 0;
}

}  // namespace

std::vector<std::string> studentConditions(std::string_view searchText) {
  std::vector<std::string> lines;
  std::vector<std::string_view> words = splitWords(searchText);
  for (size_t i = 0; i + 1 < words.size(); ++i) {
    lines.push_back("upper(stamklasse+\" \"+fornavn+\" \"+ efternavn) like " +
                    data::likePattern("%", data::upperDanish(words[i]), "%"));
    lines.push_back("and");
  }
  lines.push_back(
      "upper(\"E0\"+cast(elevnr as char(8))+\" \"+bruger+\" \"+stamklasse+\" \"+fornavn+\" \"+ efternavn) like " +
      data::likePattern("%", data::upperDanish(words.back()), "%"));
  return lines;
}

void setStudentSearch(data::Query& q, const std::string& head, std::string_view searchText) {
  q.clearSql();
  q.addSql(head);
  for (std::string& line : studentConditions(searchText)) q.addSql(std::move(line));
}

std::string lastWord(std::string_view searchText) {
  size_t blank = searchText.rfind(' ');
  return std::string(blank == std::string_view::npos ? searchText : searchText.substr(blank + 1));
}

long long pickedStudentNumber(std::string_view line) {
  size_t colon = line.find(':');
  std::string_view number = line.substr(0, colon == std::string_view::npos || colon < 1 ? 0 : colon - 1);
  long long value = 0;
  if (!parseInteger(number, value)) throw data::DbError("'" + std::string(number) + "' is not a valid integer value");
  return value;
}

std::string studentOptions(data::Query& q, const char* none, long long& single) {
  if (q.isEmpty()) return none;
  std::string out;
  if (q.recordCount() == 1)
    single = q.field("elevnr").asInteger();
  else
    out = "<option>Ialt " + std::to_string(q.recordCount()) + " elever matchede<option>";
  for (q.first(); !q.eof(); q.next())
    out +=
        "<option>" + q.field("elevnr").asString() + " : " + frame::htmlEscape(q.field("navn").asString()) + "</option>";
  return out;
}

}  // namespace lookup

namespace {

using frame::TWebModule1;

const frame::WorkflowPage kElevlaanPage{
    {
        "For at fremfinde en elev skriver du blot dele af navnet, og afslutter med at taste Enter/Retur.",
        "Det kan frit være fra både fornavn og efternavn, og der kan være flere dele adskilt af mellemrum.",
        "",
        "F.eks. vil en søgning på: jens han finde både Jens Hansen og Hanne Jensen.",
        "",
        "Du kan også kombinere frit med både elevnummer og eventuel stamklasse og kursistnummer",
        "",
        "Når relevant elev er fundet, kan man vælge at se samtlige udleverede titler, eller blot de hjemkaldte.",
    },
    true,  // a student handed over by the school administration brings the code backwards
};

// `titel`: the search box and the chosen student. "Find ny elev" clears both; a picked
// drop-down line chooses its student and the box then holds the student's number.
std::string tagTitel(TWebModule1& m) {
  const std::string nysoeg = m.contentValue("nysoeg");
  if (!nysoeg.empty() && nysoeg != "Søg") {
    m.wf.chosenNumber = 0;
    m.wf.searchText.clear();
    return {};
  }
  const std::string valgt = m.contentValue("valgt");
  std::string box;
  if (valgt.find(':') == std::string::npos || frame::isPosted(m, "godkend")) {
    box = m.contentValue("titel");
    m.wf.chosenNumber = 0;
  } else {
    m.wf.chosenNumber = lookup::pickedStudentNumber(valgt);
    box = std::to_string(m.wf.chosenNumber);
  }
  m.wf.searchText = box;
  return frame::htmlEscape(box);
}

// `match`: the students matching the search text; a sole match is chosen at once. The
// search text keeps only its last word afterwards (what `grid1` looks at).
std::string tagMatch(TWebModule1& m) {
  if (m.wf.searchText.empty()) return {};
  data::Query q(m.session);
  lookup::setStudentSearch(
      q, "select elevnr," + m.settings.studentNameExpr + "+\" \"+stamklasse as navn from elev2 where ",
      m.wf.searchText);
  q.open();
  long long single = m.wf.chosenNumber;
  std::string out = lookup::studentOptions(q, "<option>Ingen titler matchede</option>", single);
  m.wf.chosenNumber = single;
  m.wf.searchText = lookup::lastWord(m.wf.searchText);
  return out;
}

std::string tagBestilling(TWebModule1& m) {
  if (frame::isPosted(m, "godkend") && frame::isPosted(m, "opret"))
    m.wf.pageMessage = "Du skal først vælge titel, lærer, password og hold";
  return frame::messageAndScript(m, frame::scriptBlock(m, kElevlaanPage));
}

std::string tagGrid1(TWebModule1& m) {
  if (m.wf.searchText.empty() || frame::isPosted(m, "godkend")) return {};
  return frame::scriptBlock(m, kElevlaanPage);
}

std::string PageProducerElevlaanHTMLTag(TWebModule1& m, const frame::Tag& t) {
  const std::string& n = t.name;
  if (n == "titel") return tagTitel(m);
  if (n == "match") return tagMatch(m);
  if (n == "elevnr") return std::to_string(m.wf.chosenNumber);
  if (n == "bestilling") return tagBestilling(m);
  if (n == "grid1") return tagGrid1(m);
  if (n == "valgt" || n == "godkend") return {};
  return frame::workflowTag(m, t, kElevlaanPage).value_or("");
}

const frame::PageRegistration kRegistration({}, {}, {{"PageProducerElevlaan", &PageProducerElevlaanHTMLTag}});

}  // namespace
