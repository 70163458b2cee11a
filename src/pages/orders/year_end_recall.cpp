// The year-end recall page: at the end of the school year a teacher states, for every
// book lent to the teacher's classes, whether it is to be recalled from no one, from
// every student, or only from students who do not continue the subject. The choice is
// the loan's year-end code in hold2win.status; the depot acts on it later.
//
// The page is the template PageProducerAarsslut on the workflow frame: `passwd` checks
// the teacher, `bestilling` saves the posted choices and writes the loans with one radio
// group each. The choices are stored as /lav_hjemkald stores them (teacher_loans.h).

#include "data/db.h"
#include "frame/access.h"
#include "frame/audit.h"
#include "data/quote.h"
#include "frame/clock.h"
#include "frame/common_tags.h"
#include "frame/html.h"
#include "frame/registry.h"
#include "frame/templates.h"
#include "frame/workflow.h"
#include "pages/lookup/lookup_common.h"
#include "pages/lookup/teacher_loans.h"
#include "pages/orders/confirmation.h"
#include "pages/orders/recall_page.h"

namespace {

using frame::htmlEscape;
using frame::TWebModule1;

const frame::WorkflowPage kAarsslutPage{
    {
        "Årsafslutning benyttes til at angive hvilke bøger, som skal hjemkaldes ved afslutning af et skoleår",
        "Bøgerne hjemkaldes ikke med det samme, men der sendes besked til bogdepotet om at det skal ske.",
        "Så længe status tillader det, kan man ændre denne.",
        "Man skal angive lærer og password. Derefter får man mulighed for at ændre status.",
        "",
        "Mulige status-værdier:",
        "",
        "Ingen             : Bogen hjemkaldes ikke for nogen på holdet ",
        "Alle                 : Bogen hjemkaldes fra alle elever på holdet ",
        "Ej fortsætter : Bogen hjemkaldes kun for elever, som ikke skal have faget på et højere niveau ",
        "Fast hjemkaldt. Kan ikke ændres : Bogen er allerede hjemkaldt",
        "",
        "Husk, at ændringer først er gemt, når man har klikket på Godkend Hjemkaldelser",
    },
    false,
};

// `overskrift`: the heading named by the query string's first field.
std::string tagOverskrift(TWebModule1& m) {
  if (m.queryCount() == 0) return "Årsafslutning: Hjemkaldelse af bøger fra hold";
  const std::string first = data::upperDanish(m.queryLine(0));
  if (first == "LAERER") return "Oversigt over udlån for lærer";
  if (first == "HOLD") return "Oversigt over udlån for hold";
  return {};
}

// ------------------------------------------------------------------ saving

// Stores the choices posted after the "Godkend hjemkaldelser" button and stamps the
// teacher's last year-end save, all in one transaction: a malformed group name fails the
// request and stores nothing. Loans the depot has fixed ("AX", "AF") and loans ordered
// but not yet handed out ("BS") keep their status.
void saveChoices(TWebModule1& m) {
  const std::vector<std::string> groups = orders::linesAfterGodkend(m.request.contentFields().lines());
  m.session.removeAllPasswords();
  m.session.addPassword("bavo");
  const std::string today = frame::formatNow("%Y-%m-%d");
  // Year-end codes only for the class loans of the signed-in teacher's own classes or
  // subjects: one other refuses them all.
  {
    data::Table loans(m.session, "hold2win.DB");
    loans.open();
    for (const std::string& line : groups) {
      const lookup::RecallChoice c = lookup::splitRecallField(line);
      const std::optional<long long> book = orders::parseInteger(c.bognummer);
      if (!book || !loans.locate("holdnr;bognummer", {c.holdnr, std::to_string(*book)})) continue;
      if (frame::mayRecallClassLoan(m, m.actor.teacher, c.holdnr, loans.field("fag").asString())) continue;
      m.wf.pageMessage = "Holdet er ikke et af lærerens hold - intet er gemt";
    audit::recordRefusal(m, m.actor.teacher, m.wf.pageMessage);
      return;
    }
  }

  data::Transaction tx(m.session);
  data::Table loans(m.session, "hold2win.DB");
  loans.open();
  for (const std::string& line : groups) {
    const lookup::RecallChoice c = lookup::splitRecallField(line);
    const long long book = orders::requireInteger(c.bognummer);
    if (!loans.locate("holdnr;bognummer", {c.holdnr, std::to_string(book)})) continue;
    const std::string old = loans.field("status").asString();
    if (lookup::isFixedStatus(old) || lookup::isOrderedStatus(old)) continue;
    const std::optional<std::string> status = lookup::statusOfChoice(c.choice, loans.field("fag").asString());
    if (!status) continue;
    loans.edit();
    loans.setField("Status", *status);
    loans.setField("Aendret", today);
    loans.post();
  }
  loans.close();

  data::Table teachers(m.session, "lptabel.db");
  teachers.open();
  if (teachers.locate("laerer", {m.actor.teacher}, true) && teachers.fieldCount() > 6) {
    teachers.edit();
    teachers.setField("seneste_aarsslut", frame::formatNow("%Y-%m-%d %H:%M:%S"));
    teachers.post();
  }
  teachers.close();
  tx.commit();
}

// ------------------------------------------------------------------ the loan grid

// The site hides the "Ej fortsætter" choice when webparam.ej_forts_fjern is true (a
// depot whose webparam lacks the column shows it).
bool hideNotContinuing(TWebModule1& m) {
  data::Query q(m.session);
  q.setSql("select * from webparam");
  q.open();
  return !q.eof() && q.hasField("ej_forts_fjern") && q.field("ej_forts_fjern").asBoolean();
}

// The radio group of one loan; the choice of its stored code is checked.
std::string radioGroup(const std::string& name, const std::string& status, bool hideNotContinuing) {
  const int stored = status.empty() ? 0 : status == "AL" ? 1 : 2;
  static const char* const kLabels[] = {"Ingen", "Alle", "Ej fortsætter"};
  std::string out;
  for (int n = 0; n < (hideNotContinuing ? 2 : 3); ++n)
    out += std::string(n == stored ? "<input Checked type=\"Radio\"  value=\""
                                   : "<input         type=\"Radio\"  value=\"") +
           std::to_string(n) + "\" name=\"" + name + "\" >" + kLabels[n];
  return out;
}

std::string loanGrid(TWebModule1& m, bool signedIn) {
  const bool hide = hideNotContinuing(m);
  std::string out;
  if (signedIn)
    out +=
        "<Table Width=\"100%\" CellSpacing=3 CellPadding=1 style=\"border-collapse: collapse\"  border=1><tr><th "
        "colspan=3></td><input type=\"Hidden\" Name=\"Password\" Value = \"" +
        htmlEscape(m.contentValue("password")) + "\"><input type=\"Hidden\" Name=\"Laerer\" Value = \"" +
        htmlEscape(m.contentValue("Laerer")) +
        "\"><input type=\"Submit\" name=\"godkend\" onclick=\"return confirmSubmit('Gem de ændrede indstillinger?')\" "
        "Value=\"Godkend hjemkaldelser\"></th></Table>";

  const std::string teacher = m.contentValue("laerer");
  const std::string cls = frame::decodeBlankMarks(m.contentValue("Hold"));
  data::Query q(m.session);
  q.addSql("select l.laerer,h.holdnr,h.bognummer,b.titel,h.fag,h.hjemkaldt,h.hjemdato,h.status, b.ebog");
  orders::addClassLoansFromWhere(q, teacher, cls);
  q.open();

  if (!m.wf.pageMessage.empty())
    out += "<br><B>" + m.wf.pageMessage + "</B><br><table style=\"border-collapse: collapse\" border=1><tr>";
  else
    out += "<br><table cellpadding=5 style=\"border-collapse: collapse\"  border=1><tr>";
  for (size_t c = 0; c < 5; ++c) out += "<td>" + htmlEscape(q.fieldName(c)) + "</td>";
  if (signedIn) out += "<td>Hjemkaldes</td>";
  out += "</tr>";

  const std::string today = lookup::todayIso();
  for (; !q.eof(); q.next()) {
    const std::string colour = lookup::loanColourPrefix(q.field("ebog").asBoolean(), q.field("hjemkaldt").asBoolean(),
                                                        lookup::isoDateOf(q.field("hjemdato")), today);
    out += "<tr>";
    for (size_t c = 0; c < 5; ++c) out += "<td>" + colour + htmlEscape(q.field(c).asString()) + "</td>";
    if (signedIn) {
      const std::string status = q.field("status").asString();
      // "&" before a number is no character reference; the class is escaped.
      const std::string name =
          htmlEscape(q.field("holdnr").asString()) + "&" + htmlEscape(q.field("bognummer").asString());
      std::string cell;
      if (lookup::isFixedStatus(status))
        cell = "Fast hjemkaldt: Kan ikke ændres";
      else if (lookup::isOrderedStatus(status))
        cell = lookup::kOrderedCellText;
      else
        cell = radioGroup(name, status, hide);
      out += "<td>" + cell + "</td>";
    }
    out += "</tr>";
  }
  out += "</table><br>";
  if (signedIn) out += "</form></body></html>";
  return out;
}

// `bestilling`: the posted choices saved, the message and script, then the loans.
std::string tagBestilling(TWebModule1& m) {
  const bool signedIn = m.wf.passwordAccepted;
  if (!m.contentValue("godkend").empty() && signedIn) saveChoices(m);
  std::string out = frame::messageAndScript(m, frame::scriptBlock(m, kAarsslutPage));
  if (!m.contentValue("laerer").empty()) out += loanGrid(m, signedIn);
  return out;
}

std::string PageProducerAarsslutHTMLTag(TWebModule1& m, const frame::Tag& t) {
  const std::string& n = t.name;
  if (n == "overskrift") return tagOverskrift(m);
  if (n == "ekstra") return frame::keptQueryString(m);
  if (n == "mine_hold") return frame::optionList(m, frame::OptionListKind::MineHold, true, true);
  if (n == "bestilling") return tagBestilling(m);
  if (n == "grid1" || n == "godkend") return {};
  return frame::workflowTag(m, t, kAarsslutPage).value_or("");
}

std::string PageProducerAarsslut(TWebModule1& m) {
  return frame::produceTemplate(m, "PageProducerAarsslut", &PageProducerAarsslutHTMLTag);
}

const frame::PageRegistration kRegistration({{"PageProducerAarsslut", &PageProducerAarsslut}}, {}, {});

}  // namespace
