// The function gate of the workflow pages. The depot's staff open and close functions in
// webknapper (sti = path without "/", optionally "?" and the first query piece); a closed
// function answers with an alert instead of its page. The frame asks the gate before the
// page is built, so a closed function carries out none of the writes its buttons ask for.
#include "data/db.h"
#include "frame/registry.h"

namespace {

const char* const kClosedAlert =
    "<script language=\"javascript\"> alert(\"Bogdepotet har i øjeblikket lukket for adgang til denne funktion\")\r"
    " history.go(-2)  </script>";

// Whether the function of this request is open. Ludus paths share the rows of their
// plain functions ("/ludus_elevlaan" is gated by "elevlaan"); the row NAME?FIRSTPIECE
// can open a function of its own; a recall link with a query string is always open.
bool functionIsOpen(frame::TWebModule1& m) {
  std::string name = m.pathInfo().empty() ? std::string() : m.pathInfo().substr(1);
  if (data::upperDanish(name).find("LUDUS") != std::string::npos) name = name.size() > 6 ? name.substr(6) : "";
  data::Table t(m.session, "webknapper.DB");
  t.open();
  bool open = false;
  if (t.locate("sti", {name}, true)) open = t.field("aktiv").asBoolean();
  if (m.queryCount() > 0 && t.locate("sti", {name + "?" + m.queryLine(0)}, true))
    open = open || t.field("aktiv").asBoolean();
  t.close();
  if (data::upperDanish(name) == "HJEMKALDELSE" && !m.request.query().empty()) open = true;
  return open;
}

// Runs before the page's producer (see runAction): a closed function gets the alert and
// its page is never built.
void WebModule1Action_BestilAction(frame::TWebModule1& m, bool&) {
  if (functionIsOpen(m)) return;
  m.wf.gateClosed = true;
  m.response.content = kClosedAlert;
}

const frame::PageRegistration kRegistration({}, {{"WebModule1Action_BestilAction", &WebModule1Action_BestilAction}},
                                            {});

}  // namespace
