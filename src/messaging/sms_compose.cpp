// SMS composition: a teacher picks a class and a kind of message (a cancelled lesson, a
// missing assignment, any other message, or a message to students chosen from the whole
// school) and gets a form with the class's students and their mobile numbers, which
// posts to /sms (sms_send.cpp). Three ways lead there, all posting to /telefon: the SMS
// page /startsms, the code check /smsindgang and the telephone-list form's "SMS" button.
#include "messaging/sms_compose.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "data/db.h"
#include "data/quote.h"
#include "frame/access.h"
#include "frame/clock.h"
#include "frame/encoding.h"
#include "frame/html.h"
#include "frame/registry.h"
#include "frame/templates.h"
#include "frame/workflow.h"

namespace messaging {

using frame::htmlEscape;
using frame::TWebModule1;

namespace {

// Relative path, so it is looked up in the process's working directory; both the readability check
// and the reader use this same name.
constexpr const char* kIniFile = "smtp.ini";

}  // namespace

// Fields are purely positional, one per line: host, user, password, sender, gateway, gateway user,
// place, days, copy-to, sender prefix, port, gateway password. A file with fewer lines leaves the
// later fields at the SmtpIni defaults, and extra lines are ignored.
SmtpIni parseSmtpIni(std::string_view bytes) {
  // The UTF-8 byte-order mark is removed before the validity test, so a file saved with a BOM is
  // not mistaken for CP1252.
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  // Text that is not valid UTF-8 is taken as CP1252 and converted, so both encodings yield the
  // same UTF-8 fields.
  const std::string text = frame::isValidUtf8(bytes) ? std::string(bytes) : frame::utf8FromCp1252(bytes);
  std::vector<std::string> lines;
  size_t start = 0;
  // Splits on LF and drops one trailing CR per line. A final newline adds no empty line: for "a\n"
  // the loop stops once start reaches the size. Empty text gives no lines at all.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  SmtpIni ini;
  // An index past the last line leaves the field untouched rather than clearing it.
  auto take = [&](size_t index, std::string& into) {
    if (index < lines.size()) into = lines[index];
  };
  take(0, ini.host);
  take(1, ini.user);
  take(2, ini.password);
  take(3, ini.sender);
  take(4, ini.gateway);
  take(5, ini.gatewayUser);
  take(6, ini.place);
  take(7, ini.days);
  take(8, ini.copyTo);
  take(9, ini.senderPrefix);
  take(10, ini.port);
  take(11, ini.gatewayPassword);
  // The prefix always ends in a slash when set: "sms" becomes "sms/"; an empty prefix stays empty.
  if (!ini.senderPrefix.empty() && ini.senderPrefix.back() != '/') ini.senderPrefix += '/';
  return ini;
}

// Returns nullopt when the file is not a readable regular file, cannot be opened, or fails while
// being read. An empty file still parses to an all-default SmtpIni.
std::optional<SmtpIni> readSmtpIni() {
  if (!smtpIniReadable()) return std::nullopt;
  std::ifstream in(kIniFile, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  // bad() signals a read error; reaching end of file sets only eof/fail, which is expected after
  // copying rdbuf.
  if (in.bad()) return std::nullopt;
  return parseSmtpIni(ss.str());
}

// The file holds the mail password and is kept from other users: a file the web server's
// user may not read counts as none, so no SMS is offered that could not be sent.
bool smtpIniReadable() {
  // stat plus S_ISREG rejects a missing file or a directory with that name; access(R_OK) then
  // tests read permission for the process's real user.
  struct stat st;
  return ::stat(kIniFile, &st) == 0 && S_ISREG(st.st_mode) && ::access(kIniFile, R_OK) == 0;
}

// Keeps only what follows the first slash: "11111111/22222222" gives "22222222". Text without a
// slash is returned whole, and a trailing slash gives an empty number, which the composition form
// shows struck out.
std::string mobileNumber(std::string_view telefon) {
  size_t slash = telefon.find('/');
  return std::string(slash == std::string_view::npos ? telefon : telefon.substr(slash + 1));
}

// Adds offsetDays to today and lets mktime normalise the overflow: the 30th plus 5 in a 31-day
// month becomes the 4th of the next month. Negative offsets reach back into earlier months the
// same way. Output is "dd-mm-YYYY".
std::string dateText(int offsetDays) {
  std::tm tm = frame::localNow();
  tm.tm_mday += offsetDays;
  tm.tm_hour = 12;  // noon: a change to or from summer time never moves the day
  tm.tm_min = tm.tm_sec = 0;
  // -1 lets mktime decide whether summer time applies on the target day instead of carrying over
  // today's flag.
  tm.tm_isdst = -1;
  // The return value is ignored; the call is made for its normalisation of tm in place, which
  // strftime then formats.
  std::mktime(&tm);
  char buf[16];
  std::strftime(buf, sizeof buf, "%d-%m-%Y", &tm);
  return buf;
}

namespace {

// The message pages: "<body><table><tr><td><H1>" MESSAGE "</td></tr></table></body>".
std::string messagePage(TWebModule1& m, const std::string& message) {
  // The message is inserted unescaped; every caller here passes a fixed text.
  return m.settings.stylesheetHead + "<body><table><tr><td><H1>" + message + "</td></tr></table></body>";
}

// The align value is "right" on the code form and "left" on the composition form; the logo title
// from settings goes in unescaped.
std::string logoImage(TWebModule1& m, const char* align) {
  return "<img src=\"" + m.makerUrl("/munologo.jpg") + "\" Title=\"" + m.settings.logoTitle +
         "\" width=\"70\" height=\"31\" align=\"" + align + "\">";
}

// Compared after Danish upper-casing, so "admin" and "Admin" also count as the administrator.
bool isAdmin(std::string_view initials) { return data::upperDanish(initials) == "ADMIN"; }

// QueryCheckLaerer: the initials of the teacher whose code (or hand-over credential)
// this is. An empty code identifies nobody, so a teacher with a blank stored code is
// never let in.
std::optional<std::string> teacherOfCode(TWebModule1& m, const std::string& code) {
  return frame::teacherOfCode(m, code);
}

// The four radios of the SMS kinds (the first and last lines vary by form).
constexpr const char* kKindRadios =
    "<Input name=\"smstype\" type=radio value=1>Timeaflysning/besked<br>"
    "<Input         name=\"smstype\" type=radio value=2>Ikke afleveret opgave<br>"
    "<Input         name=\"smstype\" type=radio value=3>Anden meddelelse<br>"
    "<Input         name=\"smstype\" type=radio value=4>Meddelelse til frit valg af elever";

// ---------------------------------------------------------------- /smsindgang

void WebModule1Action_smsindgangAction(TWebModule1& m, bool&) {
  // Fields are read by position, not by name: the first posted line carries the word and the
  // second carries the code. The form's field order therefore has to stay as it is.
  const frame::Fields& f = m.request.contentFields();
  const std::string line0 = f.line(0);
  // Takes the first line's text after its tenth character: "Bognummer=123" gives "123". A line of
  // ten characters or fewer gives an empty word.
  const std::string word = line0.size() > 10 ? line0.substr(10) : std::string();
  const std::string code = frame::valueOfLine(f.line(1));
  const std::optional<std::string> initials = teacherOfCode(m, code);
  // A code that names no teacher gets only the message page, with no form at all.
  if (!initials) {
    m.response.content = messagePage(m, "Ikke korrekt kode!");
    return;
  }
  const frame::Settings& s = m.settings;
  std::string out =
      "<HTML><HEAD>" + s.stylesheetHead + "<TITLE>Holdudl&aring;ns-oplysninger</TITLE></HEAD><BODY " + s.bodyColorAttr +
      ">\r" + "<table border=1 " + s.tableBackgroundAttr + " ><tr><td><h2>Lav SMS-afsendelse</h2>" +
      logoImage(m, "right") + "<br>" + "<h3>Kan kun foretages med korrekt kode</h3><form action=\"" + s.scriptName +
      "/telefon\" method=\"POST\">" +
      "<table><tr><td>Bestil</td><td><input type=\"integer\"  name=\"Bognummer\"  Value=\"" + htmlEscape(word) + "\">" +
      "</td></tr><tr><td>Kode:</td><td><input type=\"password\"  name=\"Laerer\"  Value=\"" + htmlEscape(code) +
      "\"></td></tr>" + "<tr><td>Hold:</td><td><select type=\"text\"  name=\"Hold\" >";
  // The administrator sees every class plus the three whole-school groups; other teachers see only
  // classes where they are listed.
  const bool admin = isAdmin(*initials);
  try {
    data::Query q(m.session);
    // The lærer column holds either one set of initials or a comma-separated list. The LIKE
    // pattern "%,INITIALS,%" finds the teacher inside such a list.
    if (admin)
      q.setSql("select distinct hold from holdfuld");
    else
      q.setSql("select distinct hold from holdfuld where (lærer=\"" + data::quoteSql(*initials) +
               "\" or lærer like " + data::likePattern("%,", *initials, ",%") + ")");
    q.open();
    for (; !q.eof(); q.next()) out += "<option>" + htmlEscape(q.field("hold").asString()) + "</option>\r";
    // These three group names are appended after the real classes; smsBuilder recognises them by
    // name (upper-cased) for the administrator's "Anden meddelelse".
    if (admin) out += "<option>Alle elever</option>\r<option>Lærer</option>\r<option>Alle</option>\r";
  } catch (const std::exception&) {
    // A class list that cannot be read leaves the choice empty; the form still shows.
  }
  out += "</select></td></tr>";
  out += std::string("<tr><td></td><td>") + kKindRadios + "</td></tr>";
  // Without a readable smtp.ini the submit button is left out, so this form cannot be posted on to
  // /telefon.
  if (smtpIniReadable())
    out += "<tr><td></td><td><input type=\"Submit\" name=\"SMS\" Value=\"Opbyg SMS\"></center></td></tr>";
  else
    out += "<tr><td></td></td></tr>";
  out += "</table></h2></form></table>";
  m.response.content = out;
}

// ---------------------------------------------------------------- /startsms

const frame::WorkflowPage kSmsPage{
    {
        "Benyttes til at sende en SMS til et af de hold man har (evt også andres hold)",
        "Man skal først angive lærer, password og hold. Først derefter får man knappen frem, så man kan opbygge en "
        "SMS. Herunder kan man også vælge enkelte elever ud.",
    },
    false,
};

// Selection is an exact, case-sensitive match of the option value against the posted Hold.
std::string workflowOption(const std::string& value, const std::string& selected) {
  return std::string("<option") + (value == selected ? " selected " : "") + ">" + htmlEscape(value) + "</option>";
}

// `mine_hold`: the administrator's three groups, then every class (all classes when
// "Vis alle hold" is ticked or for the administrator) or the teacher's own classes.
std::string smsClassOptions(TWebModule1& m) {
  const std::string teacher = m.contentValue("Laerer");
  const std::string posted = m.contentValue("Hold");
  const bool admin = isAdmin(teacher);
  std::string out = "<option></option>";
  // The three group options come only for the administrator and sit before the class list, so a
  // posted group stays selected on redisplay.
  if (admin)
    for (const char* group : {"Alle elever", "Lærer", "Alle"}) out += workflowOption(group, posted);
  data::Query q(m.session);
  // Ticking "Vis alle hold" (posted as on in any case) or being the administrator lists every
  // class in holdlaer; otherwise only the posted teacher's classes are listed, with the initials
  // compared case-insensitively.
  if (data::upperDanish(m.contentValue("alleHold")) == "ON" || admin)
    q.setSql("select distinct hold as felt from holdlaer order by hold");
  else
    q.setSql("select distinct hold as felt from holdlaer where " + data::upperEquals("laerer", teacher) +
             " order by hold");
  q.open();
  for (; !q.eof(); q.next()) out += workflowOption(q.field("felt").asString(), posted);
  return out;
}

// `ekstra`: empty for a teacher whose initials and password match; otherwise "?" and
// the first query-string field.
std::string smsEkstra(TWebModule1& m) {
  // With a matching teacher password the query string is dropped; otherwise its first field is
  // carried into the form action, escaped.
  if (frame::isTeacherPassword(m)) return {};
  return "?" + htmlEscape(m.queryCount() > 0 ? m.queryLine(0) : std::string());
}

// The SMS-kind form, once the password is accepted and a class chosen.
std::string smsKindForm(TWebModule1& m) {
  const std::string& script = m.settings.scriptName;
  // Closes the page's enclosing form first, so this second form is not nested inside it.
  std::string out = "</form>";
  out += "<form name=\"reserverform2\"  action=\"" + script + "/telefon" + smsEkstra(m) + "\" method=\"POST\">";
  out += "<Table Width=\"100%\" CellSpacing=3 CellPadding=1 style=\"border-collapse: collapse\"  border=1><tr>";
  out += "<input type=\"Hidden\" Name=\"Laerer\" Value = \"" + htmlEscape(m.contentValue("Laerer")) + "\">";
  out += "<input type=\"Hidden\" Name=\"Password\" Value = \"" + htmlEscape(m.contentValue("password")) + "\">";
  out += "<Input type=\"hidden\"  name=\"Hold\"  value=\"" + htmlEscape(m.contentValue("Hold")) + "\" >";
  out += std::string("<td>") + kKindRadios + "</td>";
  // Without smtp.ini no SMS can be built or sent: the teacher is told so instead.
  if (smtpIniReadable())
    out += "<td><input type=\"Submit\" name=\"SMS\"  Value=\"Opbyg SMS\"></td></tr></Table>";
  else
    out += std::string("<td>") + kNoSmsSettingsMessage + "</td></tr></Table>";
  out += "</form></body></html>";
  return out;
}

// The kind form depends on m.wf.passwordAccepted, which is set when the passwd tag is expanded.
// That tag must therefore come earlier in the template than bestilling.
std::string smsBestilling(TWebModule1& m) {
  std::string out = frame::classFormHead(m, kSmsPage);
  if (!m.contentValue("Laerer").empty() && m.wf.passwordAccepted && !m.contentValue("Hold").empty())
    out += smsKindForm(m);
  return out;
}

// The page's own tags are answered first; grid1 and godkend expand to nothing here, and every
// other tag goes to the shared frame.
std::string PageProducerSMSHTMLTag(TWebModule1& m, const frame::Tag& t) {
  const std::string& n = t.name;
  if (n == "overskrift") return "Afsendelse af SMS";
  if (n == "mine_hold") return smsClassOptions(m);
  if (n == "checked") return data::upperDanish(m.contentValue("alleHold")) == "ON" ? "CHECKED" : "";
  if (n == "ekstra") return smsEkstra(m);
  if (n == "bestilling") return smsBestilling(m);
  if (n == "grid1" || n == "godkend") return {};
  return frame::workflowTag(m, t, kSmsPage).value_or("");
}

// ---------------------------------------------------------------- the composition form

enum class SmsKind { Cancellation = 1, Assignment = 2, Other = 3, ChosenStudents = 4 };

// The class name arrives already HTML-escaped from smsBuilder. A value outside the four kinds
// falls through to an empty heading.
std::string kindHeading(SmsKind kind, const std::string& cls) {
  switch (kind) {
    case SmsKind::Cancellation:
      return "SMS-besked om aflysning<br>til hold :" + cls;
    case SmsKind::Assignment:
      return "SMS-besked om ikke afleveret opgave<br>til elever fra hold :" + cls;
    case SmsKind::Other:
      return "SMS-besked til elever fra hold :" + cls;
    case SmsKind::ChosenStudents:
      return "SMS-besked til elever fra hele skolen";
  }
  return {};
}

// Who posted, and the credential the composition form carries on: door 1 (the SMS
// page's hidden "Laerer" comes first) with the teacher's password or hand-over
// credential in "Password"; the code forms with the code in their second field. nullopt
// when the credential names nobody.
struct Composer {
  // The initials of the teacher the credential belongs to.
  std::string teacher;
  // Carried on unchanged as the hidden password field of the composition form.
  std::string credential;
};
// The door is told by the first field's name, compared case-insensitively. A first line without
// "=" is compared whole and so takes the code-form branch.
std::optional<Composer> composingTeacher(TWebModule1& m) {
  const frame::Fields& f = m.request.contentFields();
  const std::string first = f.line(0);
  if (data::equalsIgnoreCase(first.substr(0, first.find('=')), "Laerer")) {
    const std::string password = f.value("password");
    // The credential must belong to the teacher named in the first field. A valid code of someone
    // else fails here.
    if (auto t = frame::teacherOfCredential(m, frame::valueOfLine(first), password)) return Composer{*t, password};
    return std::nullopt;
  }
  // On the code forms (/smsindgang and the telephone list) the code is the second posted field.
  const std::string code = frame::valueOfLine(f.line(1));
  if (auto t = teacherOfCode(m, code)) return Composer{*t, code};
  return std::nullopt;
}

}  // namespace

// Checks the settings, the chosen kind and the poster in that order, then queries the students and
// writes one checkbox per student. The page posts to /sms with the class, teacher and credential
// as hidden fields.
std::string smsBuilder(TWebModule1& m) {
  // With no usable smtp.ini nothing else is examined; the page only reports the missing settings.
  const std::optional<SmtpIni> ini = readSmtpIni();
  if (!ini) return messagePage(m, kNoSmsSettingsMessage);
  const bool individual = ini->individualSelection();

  const frame::Fields& f = m.request.contentFields();
  const size_t count = f.count();
  // The pressing button is the last posted field; only "Opbyg SMS" reads a kind, and any other
  // button keeps kind 3.
  const std::string button = frame::valueOfLine(f.line(count - 1));
  SmsKind kind = SmsKind::Other;
  if (button == "Opbyg SMS") {
    // The chosen radio must be the field just before the button. With no radio ticked that field
    // is Hold, and the page reports that no type was chosen.
    const std::string choice = count >= 2 ? f.line(count - 2) : std::string();
    const std::string value = frame::valueOfLine(choice);
    // A kind that is not one of the four counts as no choice.
    if (choice.rfind("smstype", 0) != 0 || value.size() != 1 || value[0] < '1' || value[0] > '4')
      return messagePage(m, "Du har ikke valgt en SMS-type!");
    // The digit maps straight onto the enum: "2" gives Assignment, "4" ChosenStudents.
    kind = SmsKind(value[0] - '0');
  }
  const std::optional<Composer> composer = composingTeacher(m);
  if (!composer) return messagePage(m, "Ikke korrekt kode!");
  const std::string& L = composer->teacher;
  // The third posted field is the class or, for the administrator, a group name; both doors post
  // Hold in that place.
  const std::string H = frame::valueOfLine(f.line(2));
  const frame::Settings& s = m.settings;

  std::string out = "<HTML><HEAD>" + s.stylesheetHead + "<TITLE>Afsendelse af SMS</TITLE>";
  out +=
      "<SCRIPT LANGUAGE=\"JavaScript\">\n<!-- Begin\nfunction copyAll(ant) {\nfor (var j = 1; j <= ant; j++) {\n"
      "box = eval(\"document.undergruppeform.mobil_\" + j);\nbox2= eval(\"document.undergruppeform.Alle\");\n";
  // Without individual selection, ticking or unticking "Alle" also disables or enables every
  // student box, so the whole class goes as one.
  if (!individual) out += "box.disabled = box2.checked;\n";
  out += "box.checked = box2.checked ;\n   }\n}\n//  End -->\n</script>";
  out += "</HEAD><BODY " + s.bodyColorAttr + " >\r<table border=1 " + s.tableBackgroundAttr + " ><tr><td><h2>" +
         kindHeading(kind, htmlEscape(H)) + "</h2>";
  out += "<form name=\"undergruppeform\" action=\"" + s.scriptName + "/sms\" method=\"POST\"><table><tr><td colspan=2>";
  out += "<input type=\"hidden\"  name=\"Hold\" Value=\"" + htmlEscape(H) + "\"></td></tr>";
  out += "<input type=\"hidden\"  name=\"Laerer\" Value=\"" + htmlEscape(L) + "\"></td></tr>";
  out += frame::hiddenInput("password", composer->credential);
  out += "<tr><td colspan=2 VALIGN=\"TOP\">" + logoImage(m, "left");

  // The students: the whole school for kind 4; for the administrator's "Anden meddelelse"
  // the three groups (every student, every student but the staff, everyone) or a class.
  const std::string upperH = data::upperDanish(H);
  // The default rows are the members of class H, sorted by name; kinds 1 and 2 always use this
  // condition.
  const std::string classCondition = data::classMember("elev2.klasse", H) + " order by navn";
  std::string condition = classCondition;
  bool topButtons = false;
  // Kind 4 lists every student whose klasse starts with a comma, whatever class was chosen.
  if (kind == SmsKind::ChosenStudents) {
    condition = "elev2.klasse like \",%\" order by navn";
  } else if (kind == SmsKind::Other && isAdmin(L) && upperH != "LÆRER") {
    topButtons = true;
    // "Alle elever" drops rows whose klasse begins with ",Lærer", leaving the students without the
    // staff.
    if (upperH == "ALLE ELEVER")
      condition = "elev2.klasse like \",%\" and elev2.klasse not like \",Lærer%\" order by navn";
    else if (upperH == "ALLE")
      condition = "elev2.klasse like \",%\" order by navn";
  }
  data::Query q(m.session);
  // Set before the query runs, so "order by navn" sorts names in Danish order.
  m.session.sortTextInDanish();
  q.setSql("select elevnr as elevnummer, " + s.studentNameExpr + " as navn, telefon, stamklasse from elev2 where " +
           condition);
  q.open();
  // The row count sizes the copyAll loop and decides where the second column starts.
  const size_t n = q.recordCount();

  // For the administrator's groups, the message box and buttons come before the long list, and the
  // later label and buttons are skipped.
  if (topButtons)
    out +=
        "<BR><BR><BR><P><P>Besked: <input type=text maxlength=130 name=\"kommentar\" value=\"\"><P><P><input "
        "type=submit  name=\"Aktion\" Value=\"Send SMS\">&nbsp&nbsp&nbsp<input type=submit name=\"Aktion\" "
        "Value=\"Preview\">";
  out += "</td><td nowrap rowspan=6>";

  // The "Alle" box starts ticked for cancellations and other messages. For assignments and chosen
  // students it is disabled, so students are picked one by one.
  const bool wholeClassTicked = kind == SmsKind::Cancellation || kind == SmsKind::Other;
  out += std::string("<input type=\"checkbox\" ") + (wholeClassTicked ? "checked" : "disabled") +
         " name=\"Alle\" onClick=\"copyAll(" + std::to_string(n) + ")\">SMS til hele holdet<br>";

  // Boxes are numbered from 1 as mobil_1 … mobil_n, matching copyAll's loop from 1 to the count it
  // is given.
  for (size_t r = 1; !q.eof(); q.next(), ++r) {
    const std::string navn = q.field("navn").asString();
    const std::string mobile = mobileNumber(q.field("telefon").asString());
    const std::string stamklasse = q.field("stamklasse").asString();
    // A student without a mobile number is still listed, but with the name struck out.
    const std::string shown = mobile.empty() ? "<strike>" + htmlEscape(navn) + "</strike>" : htmlEscape(navn);
    const std::string cls = stamklasse.empty() ? std::string() : " (" + stamklasse + ") ";
    const std::string box = "name=\"mobil_" + std::to_string(r) + "\" value=\"";
    switch (kind) {
      case SmsKind::Cancellation:
        // A cancellation box carries only "number/". Without individual selection these boxes are
        // fixed as ticked and disabled.
        out += std::string("<input type=\"checkbox\" ") + (individual ? "" : "disabled") + " checked " + box +
               htmlEscape(mobile + "/") + "\">" + shown + "<br>";
        break;
      case SmsKind::Assignment:
      case SmsKind::ChosenStudents:
        // These boxes start unticked and carry "number/name (class) ", for example "11111111/NAME
        // (1x) ".
        out += "<input type=\"checkbox\"  " + box + htmlEscape(mobile + "/" + navn + cls) + "\">" + shown + "<br>";
        break;
      case SmsKind::Other:
        out += std::string("<input type=\"checkbox\" ") + (individual ? "checked" : "") + " " + box +
               htmlEscape(mobile + "/" + navn + cls) + "\">" + shown + "<br>";
        break;
    }
    // The list splits into two columns after the middle row: with 7 students after the 3rd. With a
    // single student n/2 is 0, so no split is made.
    if (r == n / 2) out += "</td><td nowrap rowspan=6>";
    // After the last student the list cell is closed. With no students neither branch runs.
    if (r == n) out += "</td></tr><tr><td>";
  }

  const std::string today = dateText(0);
  switch (kind) {
    case SmsKind::Cancellation:
      out += "<tr><td><select name=\"dato\"><option value=\"" + today + "\" selected>" + today;
      // Today plus the eight following days are offered for a cancellation.
      for (int i = 1; i <= 8; ++i) out += "<option value=\"" + dateText(i) + "\">" + dateText(i);
      out +=
          "</select></td><td nowrap rowspan=2><input type=radio checked name=\"grund\" Value=\"ingen\">Ingen grund "
          "angives<br>";
      out += "<input type=radio name=\"grund\" Value=\"sygdom\"  >Sygdom<br>";
      out += "<input type=radio name=\"grund\" Value=\"barns sygdom\"  >Barns sygdom<br>";
      out += "<input type=radio name=\"grund\" Value=\"møde/kursus\">Møde/kursus<br>";
      out += "<input type=radio name=\"grund\" Value=\"anden forpligtigelse\">Anden grund<br>";
      out += "<input type=radio name=\"grund\" Value=\"kunkommentar\">Send kun kommentar<br>";
      break;
    case SmsKind::Assignment:
      out += "<tr><td>Oprindelig <br>afleveringsdato</td><td><select name=\"dato\"><option value=\"" + today +
             "\" selected>" + today;
      // An assignment's original due date is chosen from today back through 45 days earlier.
      for (int i = 1; i <= 45; ++i) out += "<option value=\"" + dateText(-i) + "\">" + dateText(-i);
      out += "<input type=hidden name=\"grund\" Value=\"Opgave\"  >";
      break;
    case SmsKind::Other:
    case SmsKind::ChosenStudents:
      // Kinds 3 and 4 carry today's date and "kunkommentar" as hidden values, so only the typed
      // message is sent.
      out += "<tr><td></td><td><input type=hidden name=\"Dato\" Value=\"" + today + "\"  >";
      out += "<input type=hidden name=\"grund\" Value=\"kunkommentar\"  >";
      break;
  }

  // Only a cancellation chooses a lesson module (1 to 8); every other kind posts modul 0.
  if (kind == SmsKind::Cancellation) {
    out += "</td></tr><tr><td><select name=\"modul\"><option value=\"1\" selected>1. modul";
    for (int i = 2; i <= 8; ++i) out += "<option value=\"" + std::to_string(i) + "\">" + std::to_string(i) + ".modul";
  } else {
    out += "</td></tr><tr><td><Input type=\"hidden\" name=\"modul\" value=\"0\" >";
  }
  out += kind == SmsKind::ChosenStudents ? "</select></td></tr><tr Valign=Top><td colspan=2>"
                                         : "</select></td></tr><tr><td colspan=2>";

  // The administrator's group forms already have their message box at the top, so they get no
  // label and no second box.
  const char* label = nullptr;
  if (kind == SmsKind::Cancellation)
    label = "Ekstra kommentar: ";
  else if (kind == SmsKind::Assignment)
    label = "Opgavetitel: ";
  else if (!topButtons)
    label = "Besked: ";
  if (label)
    out += std::string(label) + "<input type=text maxlength=130 name=\"kommentar\" value=\"\"></td></tr>" +
           (kind == SmsKind::ChosenStudents ? "<tr Valign=Bottom><td>" : "<tr><td>");

  // Bottom buttons are written only when the top ones were not.
  if (!topButtons)
    out +=
        "<input type=submit  name=\"Aktion\" Value=\"Send SMS\"></td><td><input type=submit name=\"Aktion\" "
        "Value=\"Preview\">";
  out += "</td></tr></Table>";
  return out;
}

namespace {

// Registers the /smsindgang action and the SMS page's tag handler under the names the frame looks
// them up by.
const frame::PageRegistration kRegistration({},
                                            {{"WebModule1Action_smsindgangAction", &WebModule1Action_smsindgangAction}},
                                            {{"PageProducerSMS", &PageProducerSMSHTMLTag}});

}  // namespace
}  // namespace messaging
