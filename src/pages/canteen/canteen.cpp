// The trial canteen shop: a sign-on page (/Kantine) that forwards the customer, the
// customer page (/start_kantine) with a fixed credit line and the goods groups, and the
// goods of one group (/varer) with a tick box per item. Nothing is stored: the basket
// and the credit are not kept anywhere. The goods are open to the canteen's access code
// or to a teacher's correct password.
#include "data/db.h"
#include "data/quote.h"
#include "frame/common_tags.h"
#include "frame/html.h"
#include "frame/registry.h"
#include "frame/templates.h"
#include "frame/workflow.h"

namespace {

using frame::htmlEscape;
using frame::TWebModule1;

constexpr const char* kAccessCode = "kilu";
constexpr const char* kDefaultCustomer = "Karl Vestergren";

// ---------------------------------------------------------------- sign-on (/Kantine)

// The customer of the link: its third query item when it has more than two.
std::string linkCustomer(TWebModule1& m) { return m.queryCount() > 2 ? m.queryLine(2) : kDefaultCustomer; }

std::string PageProducerKantineHTMLTag(TWebModule1& m, const frame::Tag& t) {
  const std::string& n = t.name;
  if (n == "ordre") return "start_kantine";
  if (n == "passwd") return {};
  if (n == "initialer" || n == "elevnr") return htmlEscape(linkCustomer(m));
  return frame::sharedTag(m, t, "08.10.2007").value_or("");
}

// ---------------------------------------------------------------- customer page

// The customer, the credit line and one button per open goods group; without the access
// code, a prompt for it.
void WebModule1Action_kantinestartAction(TWebModule1& m, bool&) {
  const frame::Settings& s = m.settings;
  data::Table menu(m.session, "kantinemenu");
  menu.open();
  std::string out = "<HTML><HEAD>" + s.stylesheetHead + s.tableStyleBlock +
                    "<TITLE>WebMUNO_Start</TITLE></HEAD><BODY>\r<table height=80% width=100%  ><tr><td ><Img src=\"" +
                    m.makerUrl("/munologo.jpg") + "\" Title=\"" + s.logoTitle +
                    "\" width=\"140\" height=\"62\" align=\"right\"><center><br><h2>Kantine    -   Vælg "
                    "gruppe</h2></center><br><p></td></tr><tr><td><br>";
  std::string password = m.contentValue("password");
  if (password != kAccessCode) password.clear();
  out += "<H3>Kunde: " + htmlEscape(m.contentValue("laerer")) + "<br>Kredit: 246,00 kr";
  const std::string customer = m.contentValue("Laerer");
  if (!password.empty()) {
    for (menu.first(); !menu.eof(); menu.next()) {
      if (!menu.field("gruppe").asBoolean()) continue;
      const std::string caption = htmlEscape(menu.field("Beskrivelse").asString());
      out += "<H1><form name=\"reserverform\"  action=\"" + s.scriptName + "/varer\" method=\"POST\">" +
             frame::hiddenInput("password", password) + frame::hiddenInput("Laerer", customer) +
             frame::hiddenInput("Gruppe", menu.field("sti").asString()) +
             "<Button type=\"Submit\" border=0 width=100 + name=\"nysoeg\"  Value=\"" + caption + "\">" + caption +
             "</Button></form></td></tr><tr><td>";
    }
  } else {
    out += "<form name=\"reserverform\"  action=\"" + s.scriptName +
           "/start_kantine\" method=\"POST\">Indtast din kode: <input type=\"password\"  name=\"password\"  "
           "value=\"\">" +
           frame::hiddenInput("Laerer", customer) + "</form></td></tr><tr><td>";
  }
  out += "</td></tr></table></h2></form></table>";
  menu.close();
  m.response.content = out;
}

// ---------------------------------------------------------------- goods page (/varer)

// The goods page has no help button; its script block carries only the version caption.
const frame::WorkflowPage kVarerPage{{}, false};

bool postedAccessCode(TWebModule1& m) { return m.contentValue("password") == kAccessCode; }

// `passwd`: a teacher's accepted password, or the canteen's access code, so that the
// page keeps its tick boxes when the basket button posts it back.
std::string tagPasswd(TWebModule1& m) {
  std::string accepted = frame::checkWorkflowPassword(m, false);
  if (accepted.empty() && postedAccessCode(m)) accepted = kAccessCode;
  return htmlEscape(accepted);
}

// The goods of the posted group, one row each, every column as it stands; with ordering
// enabled, a basket button above and a tick box per item.
std::string goodsTable(TWebModule1& m) {
  const bool enabled = m.wf.passwordAccepted || postedAccessCode(m);
  std::string out;
  if (enabled) {
    out += "<Table Width=\"100%\"  CellPadding=5 style=\"border-collapse: collapse\" Border=1><tr><th colspan=5></td>";
    out += "<input type=\"Hidden\" Name=\"Password\" Value = \"" +
           htmlEscape(frame::valueOfLine(m.contentValue("password"))) + "\">";
    out += "<input type=\"Hidden\" Name=\"Laerer\" Value = \"" +
           htmlEscape(frame::valueOfLine(m.contentValue("laerer"))) + "\">";
    out +=
        "<input type=\"Submit\" name=\"godkend\" onclick=\"return confirmSubmit('Er du sikker på, at du vil "
        "bestille de angivne varer?')\"  Value=\"Læg i kurv\">";
    out += "</th></Table>";
  }
  data::Query q(m.session);
  q.setSql("select * from varer where gruppe=\"" + data::quoteSql(m.contentValue("Gruppe")) + "\"");
  q.open();
  if (!m.wf.pageMessage.empty())
    out += "<br><B>" + m.wf.pageMessage + "</B><br><table style=\"border-collapse: collapse\" border=1><tr>";
  else
    out += "<br><table cellpadding=5 style=\"border-collapse: collapse\" border=1><tr>";
  out += "</tr>";
  for (; !q.eof(); q.next()) {
    out += "<tr>";
    for (size_t i = 0; i < q.fieldCount(); ++i) out += "<td>" + htmlEscape(q.field(i).asString()) + "</td>";
    if (enabled) out += "<td><input type=\"checkbox\"  name=\"" + htmlEscape(q.field("navn").asString()) + "\" >";
  }
  out += "</table><br>";
  if (enabled) out += "</form></body></html>";
  return out;
}

// `hovedside`: back to the customer page, carrying the code and the customer.
std::string tagHovedside(TWebModule1& m) {
  const std::string password = m.contentValue("password");
  if (password.empty()) return frame::hovedside(m);
  return "<form name=\"hovedsideform\"  action=\"" + m.settings.scriptName + "/start_kantine\" method=\"POST\">" +
         frame::hiddenInput("password", password) + frame::hiddenInput("Laerer", m.contentValue("Laerer")) +
         "<center><input type=\"Submit\" border=0 width=50% name=\"nysoeg\"  Value=\"Til Oversigt\"></center>"
         "</form></td></tr><tr><td>";
}

std::string PageProducerVarerHTMLTag(TWebModule1& m, const frame::Tag& t) {
  const std::string& n = t.name;
  if (n == "overskrift") return htmlEscape(m.contentValue("Gruppe"));
  if (n == "laerer") return htmlEscape(m.contentValue("Laerer"));
  if (n == "passwd") return tagPasswd(m);
  if (n == "bestilling")
    return frame::messageAndScript(m, frame::scriptBlock(m, kVarerPage)) + goodsTable(m);
  if (n == "hovedside") return tagHovedside(m);
  return frame::workflowTag(m, t, kVarerPage).value_or("");
}

const frame::PageRegistration kRegistration(
    {}, {{"WebModule1Action_kantinestartAction", &WebModule1Action_kantinestartAction}},
    {{"PageProducerKantine", &PageProducerKantineHTMLTag}, {"PageProducerVarer", &PageProducerVarerHTMLTag}});

}  // namespace
