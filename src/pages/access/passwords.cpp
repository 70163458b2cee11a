// Teachers' codes: the code form (/password1), the function form it leads to
// (/password2), the password-change form (/skiftpass) and the change itself, which that
// form posts to /telefon. A teacher is found by code alone, so codes must stay unique.
#include <filesystem>

#include "data/db.h"
#include "frame/access.h"
#include "data/quote.h"
#include "frame/audit.h"
#include "frame/html.h"
#include "frame/registry.h"
#include "frame/templates.h"
#include "frame/workflow.h"
#include "messaging/sms_compose.h"
#include "pages/lookup/class_lists.h"

namespace {

using frame::htmlEscape;
using frame::TWebModule1;

// Who the posted code belongs to.
struct Caller {
  enum class Kind { Unknown, Teacher, Student } kind = Kind::Unknown;
  std::string initials;   // a teacher's lptabel.laerer
  std::string classList;  // a student's elev2.klasse
};

// Both code queries need the table password given to the session first.
void giveTablePassword(TWebModule1& m) {
  m.session.removeAllPasswords();
  m.session.addPassword("bavo");
}

// QueryCheckLaerer: the teacher whose code this is (letters compared exactly).
std::optional<std::string> QueryCheckLaerer(TWebModule1& m, const std::string& code) {
  data::Query q(m.session);
  for (const char* line : {"select", "lptabel.laerer", "from lptabel", "where  lptabel.kode =  :laerer "})
    q.addSql(line);
  q.beforeOpen = [&m](data::Query&) { giveTablePassword(m); };
  q.setParam("laerer", code);
  q.open();
  if (q.isEmpty()) return std::nullopt;
  return q.field("laerer").asString();
}

// QueryCheckElev: the class list of the student whose user name is the code (without case).
std::optional<std::string> QueryCheckElev(TWebModule1& m, const std::string& code) {
  data::Query q(m.session);
  for (const char* line : {"select", "  elev2.klasse", "from elev2"}) q.addSql(line);
  q.addSql("where " + data::upperEquals("elev2.bruger", data::upperDanish(code)));
  q.open();
  if (q.isEmpty()) return std::nullopt;
  return q.field("klasse").asString();
}

// The operation word: posted field 0 without "Bognummer=" (its first 10 characters).
std::string operationWord(TWebModule1& m) {
  std::string line = m.request.contentFields().line(0);
  return line.size() > 10 ? line.substr(10) : std::string();
}

// The code: the value part of posted field 1 (the field's name does not matter).
std::string postedCode(TWebModule1& m) { return frame::valueOfLine(m.request.contentFields().line(1)); }

// The code check. An empty code identifies nobody (a blank stored code or user name
// must never open a function). The function form (studentsToo) also takes a teacher's
// hand-over credential; the password change takes the teacher's own code only.
Caller checkCode(TWebModule1& m, const std::string& code, bool studentsToo) {
  Caller c;
  if (code.empty()) return c;
  std::optional<std::string> initials = studentsToo ? frame::teacherOfCode(m, code) : QueryCheckLaerer(m, code);
  if (initials) {
    c.kind = Caller::Kind::Teacher;
    c.initials = *initials;
    return c;
  }
  if (!studentsToo) return c;
  if (auto classes = QueryCheckElev(m, code)) {
    c.kind = Caller::Kind::Student;
    c.classList = *classes;
  }
  return c;
}

// The message pages of this file: "<body><table><tr><td><H1>" MESSAGE "</td></tr></table></body>".
std::string messagePage(TWebModule1& m, const std::string& message) {
  return m.settings.stylesheetHead + "<body><table><tr><td><H1>" + message + "</td></tr></table></body>";
}

std::string wrongCodePage(TWebModule1& m) { return messagePage(m, "Ikke korrekt kode!"); }

// ---------------------------------------------------------------------------------
// /password1: the code form of a function (template PageProducerLaerer).

// The operation word of the link; the tags that need it fail without a query string.
std::string linkWord(TWebModule1& m) {
  if (m.queryCount() == 0) throw std::runtime_error("List index out of bounds (0)");
  return m.queryLine(0);
}

// A value written into an unquoted attribute: escaped, and blanks written as character
// references so that the value cannot end the attribute.
std::string unquotedAttribute(std::string_view value) {
  std::string out;
  for (char c : htmlEscape(value)) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f')
      out += "&#" + std::to_string(int(c)) + ";";
    else
      out += c;
  }
  return out;
}

std::string PageProducerPasswordHTMLTag(TWebModule1& m, const frame::Tag& tag) {
  const std::string& n = tag.name;
  const frame::Settings& s = m.settings;
  if (n == "pptop")
    return "<body " + s.bodyColorAttr + ">\r<table line-height= 30 border=1 " + s.tableBackgroundAttr + "  >";
  if (n == "script") return s.scriptName;
  if (n == "farve") return s.farve;
  if (n == "kode") return htmlEscape(m.queryLine(1));
  if (n == "Aarsafslutning")
    return m.queryCount() > 0 && m.queryLine(0) == "Aarsafslutning" ? "?Aarsafslutning" : "";
  if (n == "overskrift") {
    const std::string w = linkWord(m);
    if (w == "Telefonliste") return "Udskriv telefonliste/Send aflysning";
    if (w == "SMS") return "Send SMS-beskeder";
    if (w == "Skift") return "Skift password til WebMUNO og SMS";
    if (w == "Adresseliste") return "Udskriv adresseliste";
    if (w == "Aarsafslutning") return "&Aring;rsafslutning, hjemkaldelse - Kun l&aelig;rere";
    if (w == "Aarsafslutning_fag") return "&Aring;rsafslutning, hjemkaldelse - Kun fagansvarlige";
    if (w == "Fagansvarlig") return "Bestillinger - kun fagansvarlig";
    return "Bog-bestilling - Kun l&aelig;rere";
  }
  if (n == "password2_sms") {
    const std::string w = linkWord(m);
    if (w == "Skift") return "skiftpass";
    if (w == "SMS") return "smsindgang";
    return "password2";
  }
  if (n == "boglabel") {
    const std::string w = linkWord(m);
    if (w == "Telefonliste" || w == "SMS" || w == "Skift") return "Bestil";
    // "Fagansvar", not "Fagansvarlig": the subject-head form keeps the book label.
    if (w == "Aarsafslutning" || w == "Fagansvar") return "Operation";
    return "Bog-nummer";
  }
  if (n == "bog") return unquotedAttribute(linkWord(m));
  if (n == "knaptekst") {
    const std::string w = linkWord(m);
    if (w == "Skift") return "Skift password";
    if (w == "SMS") return "Find mine hold";
    return "Fremsøg hold/bøger";
  }
  return {};
}

// Year-end recall is offered only while the depot has it open.
void WebModule1Actionpassword1Action(TWebModule1& m, bool&) {
  if (m.queryCount() > 0 && m.queryLine(0) == "Aarsafslutning" && !m.settings.yearEndRecallOpen)
    m.response.content =
        messagePage(m, "Hjemkaldelser ved årsafslutning er i øjeblikket ikke aktiveret af boginspektor!");
}

// ---------------------------------------------------------------------------------
// /password2: the function form after a correct code.

struct Operation {
  std::string title, label, target, button;
};

Operation operationOf(const std::string& word, bool teacher) {
  if (word == "Telefonliste")
    return {teacher ? "Udskriv telefonliste/Send aflysning" : "Udskriv telefonliste", "Bestil", "/telefon",
            "Lav liste"};
  if (word == "Adresseliste") return {"Udskriv adresseliste", "Bestil", "/adresse", "Lav liste"};
  if (word == "Aarsafslutning")
    return {"&Aring;rsafslutning, hjemkaldelse - Kun l&aelig;rere", "Operation", "/search_laerhold",
            "Foretag hjemkaldelser"};
  if (word == "Aarsafslutning_fag")
    return {"&Aring;rsafslutning, hjemkaldelse - Kun fagansvarlige", "Operation", "/search_laerhold",
            "Foretag hjemkaldelser"};
  if (word == "Fagansvarlig")
    return {"Bestillinger - kun fagansvarlig", "Operation", "/search_fagansvar", "Fremfinder fagets bestillinger"};
  return {"Bog-bestilling - Kun l&aelig;rere", "Bognummer", "/bestil", "Frems&oslash;g hold/b&oslash;ger"};
}

// Year-end recall and the subject head's orders: the teacher's initials go on read-only.
std::string teacherOnlyForm(TWebModule1& m, const Operation& op, const std::string& word, const std::string& code,
                            const Caller& c) {
  const frame::Settings& s = m.settings;
  std::string out = "<HTML><HEAD>" + s.stylesheetHead + s.tableStyleBlock +
                    "<TITLE>Holdudl&aring;ns-oplysninger</TITLE></HEAD>" + "<BODY " + s.bodyColorAttr + ">\r" +
                    "<table border=1 " + s.tableBackgroundAttr + " ><tr><td><h2>" + op.title + "</h2><br>" +
                    "<h3>Foretages kun med korrekt kode</h3>";
  const bool subjectHeadOrders = word == "Fagansvarlig";
  const std::string action = subjectHeadOrders ? "/search_fagansvar" : "/search_laerhold?xz";
  const std::string laerer = word == "Aarsafslutning_fag" ? "FAG:" + c.initials : c.initials;
  out += "<form action=\"" + s.scriptName + action + "\" method=\"POST\">";
  out += "<table><tr><td>Lærer-initialer:</td><td><input type=\"text\" readonly name=\"Laerer\" value=\"" +
         htmlEscape(laerer) + "\" ></td>";
  if (!subjectHeadOrders) out += "<td>" + frame::hiddenInput("Hold", "") + "</td>";
  // The code typed here is the credential of the recalls and stops the next pages make.
  out += "<td>" + frame::hiddenInput("password", code) + "</td>";
  out += "</tr>";
  out += "<tr><td></td><td><center><input type=\"Submit\" Value=\"Frems&oslash;g hold/b&oslash;ger\"></center></td>"
         "</tr>";
  out += "<tr><td></td></tr></table></h2></form></Table></Body></html>";
  return out;
}

// The classes the caller may choose: a teacher's own classes, every class for the
// administrator's telephone and address lists, a student's own classes.
std::string classQuery(const Caller& c, const Operation& op) {
  if (c.kind == Caller::Kind::Student)
    return "select distinct hold from holdfuld where " +
           data::classMemberOf("\"" + data::quoteSql(c.classList) + "\"", "hold");
  const bool everyClass =
      data::upperDanish(c.initials) == "ADMIN" && (op.target == "/telefon" || op.target == "/adresse");
  if (everyClass) return "select distinct hold from holdfuld";
  return "select distinct hold from holdfuld where (lærer=\"" + data::quoteSql(c.initials) +
         "\" or lærer like " + data::likePattern("%,", c.initials, ",%") + ")";
}

std::string functionForm(TWebModule1& m, const Operation& op, const std::string& word, const std::string& code,
                         const Caller& c) {
  const frame::Settings& s = m.settings;
  const bool teacher = c.kind == Caller::Kind::Teacher;
  std::string out = "<HTML><HEAD>" + s.stylesheetHead + "<TITLE>Holdudl&aring;ns-oplysninger</TITLE></HEAD><BODY " +
                    s.bodyColorAttr + ">\r" + "<table border=1 " + s.tableBackgroundAttr + " ><tr><td><h2>" +
                    op.title + "</h2><br>" + "<h3>Kan kun foretages med korrekt kode</h3><form action=\"" +
                    s.scriptName + op.target + "\" method=\"POST\">" + "<table><tr><td>" + op.label +
                    "</td><td><input type=\"integer\"  name=\"Bognummer\"  Value=\"" + htmlEscape(word) + "\">" +
                    "</td></tr><tr><td>Kode:</td><td><input type=\"password\"  name=\"Laerer\"  Value=\"" +
                    htmlEscape(code) + "\"></td></tr>" + "<tr><td>Hold:</td><td><select type=\"text\"  name=\"Hold\" >";
  try {
    data::Query q(m.session);
    q.setSql(classQuery(c, op));
    q.open();
    for (; !q.eof(); q.next()) out += "<option>" + htmlEscape(q.field("hold").asString()) + "</option>\r";
  } catch (const std::exception&) {
    // A failing class list leaves the choice empty; the form still works for the code.
  }
  out += "</select></td></tr>";
  if (word != "Telefonliste" && word != "Adresseliste" && word != "Aarsafslutning") {
    out += "<tr><td>Kommentar</td><td><input type=\"text\" maxlength=70 name=\"kommentar\"></td></tr>";
    out += "<tr><td><input type=radio checked name=\"udind\" value=\"ud\">Bestil bog</td><td><input type=\"radio\" "
           "name=\"udind\" value=\"ind\">Hjemkald bog</td></tr>";
  }
  if (teacher && word == "Telefonliste" && messaging::smtpIniReadable())
    out += "<tr><td></td><td><center><input type=\"Submit\" Value=\"" + op.button +
           "\"></td><td><input type=\"Submit\" name=\"SMS\" Value=\"SMS\"></center></td></tr>";
  else
    out += "<tr><td></td><td><center><input type=\"Submit\" Value=\"" + op.button + "\"></center></td></tr>";
  out += "</table></h2></form></table>";
  return out;
}

void WebModule1ActionPassword2Action(TWebModule1& m, bool&) {
  const std::string word = operationWord(m);
  const std::string code = postedCode(m);
  const Caller c = checkCode(m, code, true);
  if (c.kind == Caller::Kind::Unknown) {
    m.response.content = wrongCodePage(m);
    return;
  }
  const bool teacher = c.kind == Caller::Kind::Teacher;
  const Operation op = operationOf(word, teacher);
  if (teacher && (word == "Aarsafslutning" || word == "Aarsafslutning_fag" || word == "Fagansvarlig")) {
    m.response.content = teacherOnlyForm(m, op, word, code, c);
    return;
  }
  m.response.content = functionForm(m, op, word, code, c);
}

// ---------------------------------------------------------------------------------
// /skiftpass and the change itself.

void WebModule1Action_skiftpasswordAction(TWebModule1& m, bool&) {
  const std::string code = postedCode(m);
  const Caller c = checkCode(m, code, false);
  if (c.kind != Caller::Kind::Teacher) {
    m.response.content = wrongCodePage(m);
    return;
  }
  const frame::Settings& s = m.settings;
  m.response.content =
      "<HTML><HEAD>" + s.stylesheetHead + "<TITLE>Holdudl&aring;ns-oplysninger</TITLE></HEAD><BODY>\r" +
      "<table border=1 " + s.tableBackgroundAttr + " ><tr><td><h2>Skift password</h2><br>" +
      "<h3>Kan kun foretages med korrekt kode</h3><form action=\"" + s.scriptName + "/telefon\" method=\"POST\">" +
      "<table><tr><td>Bestil</td><td><input type=\"integer\"  name=\"Bognummer\"  Value=\"Nyt password til " +
      htmlEscape(c.initials) + "\">" +
      "</td></tr><tr><td>Kode:</td><td><input type=\"password\"  name=\"Laerer\"  Value=\"" + htmlEscape(code) +
      "\"></td></tr>" + "<tr><td>Nyt password</td><td><Input name=\"nytpass\" type=\"password\" ><br>" +
      "<tr><td>Gentag nyt password</td><td><Input name=\"gentag\" type=\"password\" ><br>" +
      "<tr><td></td><td><input type=\"Submit\" name=\"Skiftpass\" Value=\"Skift kode\"></center></td></tr>" +
      "</table></h2></form></table>";
}

// The change posted by the /skiftpass form: fields old code, new, repeat (by position).
// The check for a code in use and the change are one transaction, so two teachers can
// never end up with the same code. An empty new code is refused like a code in use: a
// blank code would lock the teacher out for good.
std::string changePassword(TWebModule1& m) {
  const frame::Fields& f = m.request.contentFields();
  const std::string oldCode = frame::valueOfLine(f.line(1));
  const std::string newCode = frame::valueOfLine(f.line(2));
  const std::string repeat = frame::valueOfLine(f.line(3));
  std::string message;
  if (newCode != repeat) {
    message = "Nyt password ikke accepteret : De to indtastninger var ikke ens";
  } else {
    giveTablePassword(m);
    data::Transaction tx(m.session);
    data::Table t(m.session, "lptabel.db");
    t.open();
    if (newCode.empty() || t.locate("Kode", {newCode})) {
      message = "Dette password er desværre ikke muligt. <br>Klik på \"Tilbage\"-knappen og vælg et andet";
    } else if (!oldCode.empty() && t.locate("Kode", {oldCode})) {
      audit::setActor(m, t.field("laerer").asString());
      t.edit();
      t.setField("Kode", newCode);
      t.post();
      message = "Password skiftet for læreren";
    } else {
      message = "Kode ikke længere gyldig";
      audit::recordRefusal(m, "", "skift af password: koden er ikke gyldig");
    }
    t.close();
    tx.commit();
  }
  return messagePage(m, message);
}

// /telefon serves the SMS builder, the password change and the telephone list; the
// last posted value decides.
void WebModule1ActiontelefonlisteAction(TWebModule1& m, bool&) {
  const frame::Fields& f = m.request.contentFields();
  if (f.count() == 0) {
    m.response.content = "Record er væk";
    return;
  }
  const std::string last = frame::valueOfLine(f.line(f.count() - 1));
  if (last.find("SMS") != std::string::npos)
    m.response.content = messaging::smsBuilder(m);
  else if (last.find("Skift") != std::string::npos)
    m.response.content = changePassword(m);
  else
    m.response.content = lookup::telephoneList(m);
}

const frame::PageRegistration kRegistration(
    {},
    {{"WebModule1Actionpassword1Action", &WebModule1Actionpassword1Action},
     {"WebModule1ActionPassword2Action", &WebModule1ActionPassword2Action},
     {"WebModule1Action_skiftpasswordAction", &WebModule1Action_skiftpasswordAction},
     {"WebModule1ActiontelefonlisteAction", &WebModule1ActiontelefonlisteAction}},
    {{"PageProducerLaerer", &PageProducerPasswordHTMLTag}});

}  // namespace
