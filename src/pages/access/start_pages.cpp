// The start pages: one picture button per open function of webknapper. /start links to
// the functions (and answers every unknown path); /startludus, /startlectio and
// /startlectio_elev post the identity that Ludus or Lectio handed over with each button.
#include "data/db.h"
#include "frame/access.h"
#include "frame/html.h"
#include "frame/registry.h"
#include "frame/workflow.h"

namespace {

using frame::htmlEscape;
using frame::TWebModule1;

// One row of webknapper: the function's path and its button picture.
struct Button {
  std::string sti;
  std::string knapnavn;
};

// The open functions in table order; only the first row when `firstRowOnly`.
std::vector<Button> openButtons(TWebModule1& m, bool firstRowOnly = false) {
  std::vector<Button> out;
  data::Table t(m.session, "webknapper.DB");
  t.open();
  for (t.first(); !t.eof(); t.next()) {
    if (t.field("aktiv").asBoolean()) out.push_back({t.field("sti").asString(), t.field("knapnavn").asString()});
    if (firstRowOnly) break;
  }
  t.close();
  return out;
}

// The sign-on pages write "<td >" before the logo and alt instead of Title.
std::string startHeader(TWebModule1& m, bool signOn) {
  const frame::Settings& s = m.settings;
  return "<HTML><HEAD>" + s.stylesheetHead + s.tableStyleBlock + "<TITLE>WebMUNO_Start</TITLE></HEAD><BODY>\r" +
         "<center><table height=80% width=50%  ><tr>" + (signOn ? "<td >" : "<td>") + "<Img src=\"" +
         m.makerUrl("/munologo.jpg") + "\" " + (signOn ? "alt" : "Title") + "=\"" + s.logoTitle +
         "\" width=\"140\" height=\"62\" align=\"right\"><center><br><h2>" + "WebMUNO    -   aktive funktioner" +
         "</h2></center><br><p></td></tr><tr><td><br>";
}

constexpr const char* kStartFooter = "</td></tr></table></h2></form></table>";

std::string pictureUrl(TWebModule1& m, const Button& b) {
  return m.settings.scriptFolder + "web_muno_images/" + htmlEscape(b.knapnavn) + ".jpg";
}

// A button that posts the hand-over identity (the hidden inputs) to its function.
std::string postingButton(TWebModule1& m, const Button& b, const std::string& hiddenInputs) {
  return "<form name=\"reserverform\"  action=\"" + m.settings.scriptName + "/" + htmlEscape(b.sti) +
         "\" method=\"POST\">" + hiddenInputs + "<center><input type=\"Image\" border=0 width=50% src=\"" +
         pictureUrl(m, b) + "\" name=\"nysoeg\"  Value=\"Vælg her\"></center>" + "</form></td></tr><tr><td>";
}

void WebModule1Action_StartAction(TWebModule1& m, bool&) {
  std::string out = startHeader(m, false);
  for (const Button& b : openButtons(m))
    out += "<center><A href=\"" + m.settings.scriptName + "/" + htmlEscape(b.sti) +
           "\"><IMG border=0 width=50% src=\"" + pictureUrl(m, b) + "\" alt=\"knap\"></A><br><br></center>\r";
  m.response.content = out + kStartFooter;
}

// The password the Ludus start page carries on: the posted password when it is a
// credential of the posted teacher (the code or a hand-over credential), otherwise the
// posted initials. A stored code is never written for a password that does not match it,
// so the page cannot be used to read a teacher's code.
std::string ludusPassword(TWebModule1& m) {
  const std::string initials = m.contentValue("Laerer");
  const std::string password = m.contentValue("password");
  if (password.empty() || initials.empty()) return initials;
  return frame::teacherOfCredential(m, initials, password) ? password : initials;
}

void WebModule1Ludus_action_startAction(TWebModule1& m, bool&) {
  const std::string hidden =
      frame::hiddenInput("password", ludusPassword(m)) + frame::hiddenInput("Laerer", m.contentValue("Laerer"));
  std::string out = startHeader(m, true);
  for (const Button& b : openButtons(m)) out += postingButton(m, b, hidden);
  m.response.content = out + kStartFooter;
}

std::string lectioStart(TWebModule1& m, bool firstRowOnly) {
  const std::string hidden = frame::hiddenInput("masterpassword", frame::carriedMasterpassword(m)) +
                             frame::hiddenInput("Laerer", m.contentValue("Laerer"));
  std::string out = startHeader(m, true);
  for (const Button& b : openButtons(m, firstRowOnly)) out += postingButton(m, b, hidden);
  return out + kStartFooter;
}

void WebModule1Action_startlectioAction(TWebModule1& m, bool&) { m.response.content = lectioStart(m, false); }

// Students from Lectio get the first function only (the student loans page).
void WebModule1Action_startlectio_elevAction(TWebModule1& m, bool&) { m.response.content = lectioStart(m, true); }

const frame::PageRegistration kRegistration(
    {},
    {{"WebModule1Action_StartAction", &WebModule1Action_StartAction},
     {"WebModule1Ludus_action_startAction", &WebModule1Ludus_action_startAction},
     {"WebModule1Action_startlectioAction", &WebModule1Action_startlectioAction},
     {"WebModule1Action_startlectio_elevAction", &WebModule1Action_startlectio_elevAction}},
    {});

}  // namespace
