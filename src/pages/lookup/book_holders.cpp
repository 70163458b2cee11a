// The book holders page (/bogholdelev, /ludus_bogholdelev, and from the menu
// /form_laerer_h and /form_laerer_e?elever): a teacher finds a title by free words and
// sees which classes hold it, with copies per class, teacher and subject, or which
// students hold it: all of them, those whose copy has been recalled, or those of one
// class. The book overview links here with the book number as the query string.
//
// The page is the template PageProducerBogHoldElev on the workflow frame. Its tags run
// in document order: `titel` and `match` fix the search text, the chosen book and its
// title, which `he_radio`, `bestilling` and `grid1` then use.
#include "pages/lookup/book_holders.h"

#include "data/db.h"
#include "data/quote.h"
#include "frame/common_tags.h"
#include "frame/html.h"
#include "frame/registry.h"
#include "frame/templates.h"
#include "frame/workflow.h"
#include "pages/lookup/lookup_common.h"
#include "pages/orders/title_search.h"

namespace lookup {

HolderViewKind holderViewOf(std::string_view art, std::string_view firstQueryField) {
  if (art == "hold") return HolderViewKind::Classes;
  if (art == "alle") return HolderViewKind::AllStudents;
  if (art == "hjem") return HolderViewKind::Recalled;
  if (art == "fra_hold") return HolderViewKind::FromClass;
  return data::upperDanish(firstQueryField) == "ELEVER" ? HolderViewKind::AllStudents : HolderViewKind::Classes;
}

const char* holderViewValue(HolderViewKind view) {
  switch (view) {
    case HolderViewKind::Classes:
      return "hold";
    case HolderViewKind::AllStudents:
      return "alle";
    case HolderViewKind::Recalled:
      return "hjem";
    case HolderViewKind::FromClass:
      return "fra_hold";
  }
  return "hold";
}

bool classesSpanEntries(data::Session& session, std::string_view book) {
  data::Query q(session);
  q.setSql("select count(*) from hold2win where bognummer =\"" + data::quoteSql(book) +
           "\" and (holdnr = \"\" or instr(holdnr, \",\") > 0)");
  q.open();
  return q.field(size_t(0)).asInteger() > 0;
}

std::vector<std::string> classLoansSql(std::string_view book, bool byEntries) {
  const std::string where = "where hold2win.bognummer =\"" + data::quoteSql(book) +
                            "\" and hold2win.bognummer=bog2.bognummer and bog2.bognummer=ud2.bognummer and "
                            "ud2.elevnummer=elev2.elevnr ";
  const std::string member = "and " + data::classMemberOf("elev2.klasse", "hold2win.holdnr") + " ";
  if (!byEntries) return {"from bog2,hold2win,ud2,elev2 ", where, member};
  return {"from hold2win cross join ud2,bog2,elev2 ", where,
          "and ud2.elevnummer in (select elevnr from wm_elevklasse where klasse = hold2win.holdnr) ", member};
}

std::vector<std::string> classHoldersSql(data::Session& session, long long book) {
  return classHoldersSql(book, !classesSpanEntries(session, std::to_string(book)));
}

std::vector<std::string> classHoldersSql(long long book, bool byEntries) {
  std::vector<std::string> sql = {
      "select bog2.bognummer,bog2.titel,hold2win.holdnr,count(elev2.elevnr) as antal,hold2win.lærer,hold2win.fag, "
      "hold2win.hjemkaldt, hold2win.hjemdato, bog2.antal as ialt_udlånt  "};
  for (std::string& line : classLoansSql(std::to_string(book), byEntries)) sql.push_back(std::move(line));
  for (const char* line : {
           "group by bog2.bognummer,bog2.titel,hold2win.holdnr,hold2win.lærer,hold2win.fag,hold2win.hjemkaldt, "
           "hold2win.hjemdato, hold2win.uddato,bog2.antal ",
           "order by bog2.bognummer"})
    sql.push_back(line);
  return sql;
}

std::string studentHoldersSql(long long book, HolderViewKind view, std::string_view cls, std::string_view nameExpr) {
  std::string sql = "select ud2.bognummer, bog2.titel,elev2.elevnr, " + std::string(nameExpr) +
                    "+\", \"+elev2.stamklasse as navn, ud2.afleveres,ud2.uddato from bog2,elev2,ud2";
  if (view == HolderViewKind::FromClass) sql += ",elevhold";
  sql += " where bognummer=\"" + std::to_string(book) +
         "\" and bog2.bognummer=ud2.bognummer and elev2.elevnr=ud2.elevnummer";
  switch (view) {
    case HolderViewKind::Recalled:
      sql += " and ud2.afleveres is not null";
      break;
    case HolderViewKind::FromClass:
      sql += " and elev2.elevnr=elevhold.elevnr and elevhold.hold=\"" + data::quoteSql(cls) + "\"";
      break;
    default:
      break;
  }
  return sql + " order by navn";
}

}  // namespace lookup

namespace {

using frame::htmlEscape;
using frame::TWebModule1;
using lookup::HolderViewKind;

const frame::WorkflowPage kBogHoldElevPage{
    {
        "Denne del viser for en valgt bog, hvilke hele hold der har bogen",
        "eller hvilke enkelt-elever der har den - evt kun dem, for hvem bogen er hjemkaldt.",
        "",
        "Titlen fremsøges ved at angive lidt af et frit valg af titel, fag og forfatter",
        "F.eks. vil en søgning på: dansk ols grammatik finde titlen Dansk grammatik i faget dansk af en forfatter "
        "med ols i navnet.",
        "En søgning på: dansk ols vil finde alle titler i faget dansk af en forfatter med ols i navnet.",
    },
    false,
};

const char* const kRecalledColour = "<font color=\"#FF0000\" >";
const char* const kHandedOutColour = "<font color=\"#A52A2A\" >";

// What the tags of one page pass on to later tags.
struct HoldersPageState {
  std::string chosenTitle;  // the title of the chosen book, for the class-list link
};

// The state of the page being produced on this thread.
HoldersPageState& page() { return frame::PageStateScope<HoldersPageState>::current(); }

// The posted class with "¤" turned back into blanks.
std::string postedClass(TWebModule1& m) { return frame::decodeBlankMarks(m.contentValue("Hold")); }

HolderViewKind currentView(TWebModule1& m) {
  return lookup::holderViewOf(m.contentValue("art"), m.request.query().empty() ? std::string() : m.queryLine(0));
}

// A value inside a link's query string: the characters that would end or change the
// value are percent-encoded (blanks stay, as the browser sends them), then the whole is
// escaped for the attribute.
std::string queryValueInLink(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '&':
        out += "%26";
        break;
      case '#':
        out += "%23";
        break;
      case '+':
        out += "%2B";
        break;
      default:
        out += c;
    }
  }
  return htmlEscape(out);
}

// `titel`: the search text and the chosen book from the posted form; yields the box.
std::string tagTitel(TWebModule1& m) {
  const orders::TitleChoice choice = orders::takeTitleChoice(m, orders::ChoiceRuleKind::AnyColonLine);
  page().chosenTitle = choice.chosenTitle;
  return htmlEscape(choice.titleBox);
}

// `match`: the matching titles as options. Entered with a query string (the overview's
// book link, the menu's "elever" link), its first field is the search. A single match
// is chosen at once.
std::string tagMatch(TWebModule1& m) {
  const bool hasQuery = !m.request.query().empty();
  if (m.wf.searchText.empty() && !hasQuery) return {};
  if (hasQuery) m.wf.searchText = m.queryLine(0);
  data::Query q(m.session);
  orders::setTitleSearch(q, "select bognummer,titel from bog2 where ", m.wf.searchText,
                         orders::bookColumnList(m.session));
  q.open();
  if (q.recordCount() == 1) {
    m.wf.chosenNumber = q.field("bognummer").asInteger();
    m.wf.searchText = q.field("bognummer").asString();
    page().chosenTitle = q.field("titel").asString();
  }
  return orders::plainTitleOptions(q);
}

// `masterpassword`: the sign-on carried along for the way back to the start page (a
// hand-over credential, never the school code itself).
std::string tagMasterpassword(TWebModule1& m) {
  return frame::hiddenInput("masterpassword", frame::carriedMasterpassword(m)) +
         frame::hiddenInput("Laerer", m.contentValue("Laerer"));
}

// `he_radio`: the four views, then the link to who in the chosen class has the book.
std::string tagHeRadio(TWebModule1& m) {
  static constexpr struct {
    HolderViewKind view;
    const char* label;
  } kViews[] = {
      {HolderViewKind::Classes, "Hold     "},
      {HolderViewKind::AllStudents, "Alle elever  "},
      {HolderViewKind::Recalled, "Hjemkaldte elever  "},
      {HolderViewKind::FromClass, "Fra Valgt hold  "},
  };
  const HolderViewKind chosen = currentView(m);
  std::string out;
  for (const auto& v : kViews) {
    out += "<input type=radio name=art value=\"" + std::string(lookup::holderViewValue(v.view)) +
           "\" onclick=\"affyr()\"" + (v.view == chosen ? " checked" : "") + ">" + v.label;
  }
  out += "<a href=\"" + m.settings.scriptName + "/hvemhar?holdnavn=" + queryValueInLink(postedClass(m)) +
         "&bognr=" + std::to_string(m.wf.chosenNumber) + "&titel=" + queryValueInLink(page().chosenTitle) +
         "\"><img border=0 src=\"" + htmlEscape(m.makerUrl("/doc.gif")) +
         "\" alt=\"Hvem fra holdet har bogen\" > </A>";
  return out;
}

// `holdene2`: every class, the posted one selected; blank runs sent as "¤".
std::string tagHoldene2(TWebModule1& m) {
  const std::string selected = postedClass(m);
  data::Query q(m.session);
  q.setSql("select hold as felt from holdfuld order by hold");
  q.open();
  std::string out = "<option></option>";
  for (; !q.eof(); q.next()) {
    const std::string name = q.field("felt").asString();
    out += std::string("<option") + (name == selected ? " selected " : "") + ">" +
           htmlEscape(frame::encodeBlankRuns(name)) + "</option>";
  }
  return out;
}

// The end of a list: the table closed, a note under it, the way back to the start page.
std::string listEnd(TWebModule1& m, const std::string& note = std::string()) {
  return "</table><BR>" + note + "<hr>\r<a HREF=\"" + m.settings.scriptName +
         "/start\"> Til hoved-s&oslash;gebillede </a>\r</BODY></HTML>\r";
}

// The classes that hold the book, with the number of their students who have it.
std::string classList(TWebModule1& m, long long book) {
  const std::string& script = m.settings.scriptName;
  data::Query q(m.session);
  q.clearSql();
  for (std::string& line : lookup::classHoldersSql(m.session, book)) q.addSql(std::move(line));
  q.open();
  std::string out =
      "<BR><table border style=\"border-collapse: collapse\" width=100% cellpadding=5 >\r"
      "<tr><td>   Hold    </td><td> Udlånt på holdet </td><td>   L&aelig;rer   </td><td>   Fag   </td><td> Ialt "
      "udlånt </td></tr>";
  const std::string today = lookup::todayIso();
  for (; !q.eof(); q.next()) {
    const std::string colour = lookup::loanColourPrefix(false, q.field("hjemkaldt").asBoolean(),
                                                        lookup::isoDateOf(q.field("hjemdato")), today);
    const std::string cls = q.field("holdnr").asString();
    const std::string teacher = q.field("lærer").asString();
    out += "<tr>";
    out += "<td><a HREF=\"" + script + "/recordhold?" + htmlEscape(frame::encodeSpaces(cls)) + "\">" + colour +
           htmlEscape(cls) + "</a></td>\r";
    out += "<td>" + colour + htmlEscape(q.field("antal").asString()) + "</td>\r";
    out += "<td><a HREF=\"" + script + "/recordlaerer?" + htmlEscape(teacher) + "\">" + colour + htmlEscape(teacher) +
           "</a></td>\r";
    out += "<td>" + colour + htmlEscape(q.field("fag").asString()) + "</td>\r";
    out += "<td>" + colour + htmlEscape(q.field("ialt_udlånt").asString()) + "</td>\r";
    out += "</tr>";
  }
  return out + listEnd(m);
}

// The students who hold the book in one of the student views; recalled copies are
// counted and announced under the list.
std::string studentList(TWebModule1& m, long long book, HolderViewKind view) {
  m.session.sortTextInDanish();
  data::Query q(m.session);
  q.setSql(lookup::studentHoldersSql(book, view, postedClass(m), m.settings.studentNameExpr));
  q.open();
  std::string out =
      "<BR><table border style=\"border-collapse: collapse\" width=100% cellpadding=2>\r"
      "<tr><td>   Elevnr    </td><td>   Navn   </td><td>   Hjemkaldt   </td></tr><tr>";
  long long recalled = 0;
  for (; !q.eof(); q.next()) {
    const std::string returnDate = q.field("afleveres").asString();
    std::string colour;
    if (!returnDate.empty()) {
      colour = kRecalledColour;
      ++recalled;
    } else if (q.field("uddato").asString() != "01-01-1990") {
      colour = kHandedOutColour;
    }
    out += "<td>" + colour + htmlEscape(q.field("elevnr").asString()) + "</td>\r";
    out += "<td>" + colour + htmlEscape(q.field("navn").asString()) + "</td>\r";
    out += "<td>" + colour + htmlEscape(returnDate) + "</td>\r";
    out += "</tr>";
  }
  std::string note;
  if (recalled > 0)
    note = "<H1><Font color=\"#FF0000\">Ialt " + std::to_string(recalled) + " eksemplarer er hjemkaldte</H1></blink>";
  return out + listEnd(m, note);
}

// `bestilling`: the message and script while nothing is searched, then the list of the
// chosen book in the view in force. With no book chosen there is no list.
std::string tagBestilling(TWebModule1& m) {
  std::string out;
  if (m.wf.searchText.empty() || frame::isPosted(m, "godkend"))
    out = frame::messageAndScript(m, frame::scriptBlock(m, kBogHoldElevPage));
  const long long book = m.wf.chosenNumber;
  if (book == 0) return out;
  const HolderViewKind view = currentView(m);
  return out + (view == HolderViewKind::Classes ? classList(m, book) : studentList(m, book, view));
}

std::string tagGrid1(TWebModule1& m) {
  if (m.wf.searchText.empty() || frame::isPosted(m, "godkend")) return {};
  return frame::scriptBlock(m, kBogHoldElevPage);
}

std::string PageProducerBogHoldElevHTMLTag(TWebModule1& m, const frame::Tag& t) {
  const std::string& n = t.name;
  if (n == "titel") return tagTitel(m);
  if (n == "match") return tagMatch(m);
  if (n == "masterpassword") return tagMasterpassword(m);
  if (n == "he_radio") return tagHeRadio(m);
  if (n == "holdene2") return tagHoldene2(m);
  if (n == "bestilling") return tagBestilling(m);
  if (n == "grid1") return tagGrid1(m);
  if (n == "valgt" || n == "godkend") return {};
  return frame::workflowTag(m, t, kBogHoldElevPage).value_or("");
}

// The page with fresh page state: the tags of one request share it, no other request does.
std::string PageProducerBogHoldElev(TWebModule1& m) {
  frame::PageStateScope<HoldersPageState> scope;
  return frame::produceTemplate(m, "PageProducerBogHoldElev", &PageProducerBogHoldElevHTMLTag);
}

const frame::PageRegistration kRegistration({{"PageProducerBogHoldElev", &PageProducerBogHoldElev}}, {}, {});

}  // namespace
