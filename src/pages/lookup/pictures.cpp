// The pictures page and the single-picture reply. /billeder lets a teacher choose one of
// the classes and open its picture sheet (/billedliste); /image answers one student's
// picture from the `billeder` table as JPEG bytes. Neither writes to the depot.
//
// Student pictures must not linger in the web-readable picture folder: once a teacher
// with an accepted password has chosen a class here, the class's students are put in the
// request's list of temporary pictures, which the frame removes after dispatch when the
// path asks for it (an upper-case "BILLEDER" in the path).
#include "pages/lookup/pictures.h"

#include "data/db.h"
#include "data/quote.h"
#include "frame/html.h"
#include "frame/registry.h"
#include "frame/templates.h"
#include "frame/workflow.h"

namespace lookup {

std::optional<int64_t> parseStudentNumber(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::string classKey(std::string_view name) {
  const std::string upper = data::upperDanish(name);
  std::string out;
  for (char c : upper) {
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace lookup

namespace {

using frame::htmlEscape;
using frame::TWebModule1;

const frame::WorkflowPage kBillederPage{
    {
        "Benyttes til at vise en navneoversigt med billeder for de hold man har",
        "Man skal angive lærer, password og hold. Først derefter får man knappen frem, så listen kan vises.",
    },
    false,
};

bool showAllClasses(TWebModule1& m) { return data::upperDanish(m.contentValue("alleHold")) == "ON"; }

// The classes of the list: every class of holdlaer when "Vis alle hold" is ticked,
// otherwise the posted teacher's classes.
std::vector<std::string> classNames(TWebModule1& m) {
  data::Query q(m.session);
  if (showAllClasses(m))
    q.setSql("select distinct hold as felt from holdlaer order by hold");
  else
    q.setSql("select distinct hold as felt from holdlaer where " + data::upperEquals("laerer", m.contentValue("Laerer")) +
             " order by hold");
  q.open();
  std::vector<std::string> out;
  for (; !q.eof(); q.next()) out.push_back(q.field("felt").asString());
  return out;
}

// `mine_hold`: the class names in upper case. The browser posts the upper-case text back,
// so the entry whose name reads the same in upper case stays selected.
std::string tagMineHold(TWebModule1& m) {
  const std::string posted = lookup::classKey(m.contentValue("Hold"));
  std::string out = "<option></option>";
  for (const std::string& name : classNames(m)) {
    const bool selected = !posted.empty() && lookup::classKey(name) == posted;
    out += std::string("<option") + (selected ? " selected " : "") + ">" + htmlEscape(data::upperDanish(name)) +
           "</option>";
  }
  return out;
}

// The class as the depot stores it for the posted (upper-case) name: the picture sheet
// finds its students by the stored name. The posted text when no class reads like it.
std::string storedClassName(TWebModule1& m, const std::string& posted) {
  data::Query q(m.session);
  q.setSql("select distinct hold as felt from holdlaer order by hold");
  q.open();
  const std::string key = lookup::classKey(posted);
  std::string match;
  for (; !q.eof(); q.next()) {
    const std::string name = q.field("felt").asString();
    if (name == posted) return name;
    if (match.empty() && lookup::classKey(name) == key) match = name;
  }
  return match.empty() ? posted : match;
}

// The chosen class's students become the request's temporary pictures.
void notePictures(TWebModule1& m, const std::string& cls) {
  data::Query q(m.session);
  q.setSql("select elevnr from elev2 where " + data::classMember("klasse", cls));
  q.open();
  for (; !q.eof(); q.next()) {
    const std::string elevnr = q.field("elevnr").asString();
    if (lookup::parseStudentNumber(elevnr)) m.temporaryPictures.push_back(elevnr);
  }
}

// The form that opens the class's picture sheet. The password travels by name: the
// second field of the page's form is the school-system code, not the password.
std::string pictureListForm(TWebModule1& m, const std::string& cls) {
  std::string out = "</form>";
  out += "<form name=\"reserverform2\"  action=\"" + m.settings.scriptName + "/billedliste" + frame::keptQueryString(m) +
         "\" method=\"POST\">";
  out += "<Input type=\"hidden\"  name=\"Hold\"  value=\"" + htmlEscape(cls) + "\" >";
  out +=
      "<Table Width=\"100%\" CellSpacing=3 CellPadding=1 style=\"border-collapse: collapse\"  border=1><tr><th "
      "colspan=3></td>";
  out += "<input type=\"Hidden\" Name=\"Password\" Value = \"" + htmlEscape(m.contentValue("password")) + "\">";
  out += "<input type=\"Hidden\" Name=\"Laerer\" Value = \"" +
         htmlEscape(frame::valueOfLine(m.request.contentFields().line(0))) + "\">";
  out += "<input type=\"Submit\" name=\"godkend\"  Value=\"Vis Billedliste\"></th></Table>";
  out += "</form></body></html>";
  return out;
}

// `bestilling`: the message and the page script; with an accepted password and a chosen
// class, the form that opens the picture sheet.
std::string tagBestilling(TWebModule1& m) {
  std::string out = frame::classFormHead(m, kBillederPage);
  const std::string posted = m.contentValue("Hold");
  if (m.contentValue("laerer").empty() || !m.wf.passwordAccepted || posted.empty()) return out;
  const std::string cls = storedClassName(m, posted);
  notePictures(m, cls);
  return out + pictureListForm(m, cls);
}

std::string PageProducerBillederHTMLTag(TWebModule1& m, const frame::Tag& t) {
  const std::string& n = t.name;
  if (n == "overskrift") return "Billedliste: Liste med elevnavne og billeder";
  if (n == "checked") return showAllClasses(m) ? "CHECKED" : "";
  if (n == "mine_hold") return tagMineHold(m);
  if (n == "ekstra") return frame::keptQueryString(m);
  if (n == "bestilling") return tagBestilling(m);
  if (n == "grid1" || n == "godkend") return {};
  return frame::workflowTag(m, t, kBillederPage).value_or("");
}

// /image?Name=N: the picture stored for student N, as JPEG bytes and nothing else. A
// number without a picture (or no number at all) is answered "not found"; it never
// shows another student's picture.
void WebModule1ActionImageAction(TWebModule1& m, bool&) {
  const std::string key = m.queryValue("Name");
  std::string bytes;
  if (auto number = lookup::parseStudentNumber(key)) {
    data::Table pictures(m.session, "Billeder");
    pictures.open();
    if (pictures.locate("elevnr", {std::to_string(*number)})) bytes = pictures.field("Billede").asBlob();
    pictures.close();
  }
  if (bytes.empty()) {
    m.response.statusCode = 404;
    m.response.reasonText = "Not Found";
    m.response.content = "<html><body>Der findes intet billede af elev " + htmlEscape(key) + "</body></html>";
    return;
  }
  m.response.contentType = "image/jpg";
  m.response.stream = std::move(bytes);
}

const frame::PageRegistration kRegistration({}, {{"WebModule1ActionImageAction", &WebModule1ActionImageAction}},
                                            {{"PageProducerBilleder", &PageProducerBillederHTMLTag}});

}  // namespace
