// The old start page ("/oldstart") and its sibling search forms: the student loan
// search, the two book searches, the class-loan search and the next-year order search,
// all answered by one tag handler. Also the small code form and the result note that
// share the password page's tags.
#include <string>

#include "frame/common_tags.h"
#include "frame/html.h"
#include "frame/registry.h"

namespace {

using frame::Tag;
using frame::TWebModule1;

// Tags of the start-page forms. Besides the shared tags and the four option lists:
//   benyt_elevnavn   the surname row of the student search, when the depot offers it
//   soeghjemkaldte   "?hjemkaldte" when the form was opened for recalled books, else "?Alle"
//   xx               the class-loan mode marker: "xx" plain, "xy" recall, "xz" year end
//   sommerbestil     the teacher-code input of the next-year search, while ordering is open
//   sommer_eller_ej  where a book search goes: next-year orders or the class-loan list
//   bognr            the book number the form was opened with (query line 0)
std::string PageProducer1HTMLTag(TWebModule1& m, const Tag& tag) {
  if (auto shared = frame::sharedTag(m, tag, "07.06.17 003")) return *shared;
  if (auto list = frame::optionListKindOf(tag.name)) return frame::optionList(m, *list, false);
  const std::string& n = tag.name;
  const frame::Settings& s = m.settings;
  if (n == "benyt_elevnavn")
    return s.surnameSearch ? "<tr><td>Efternavn:</td><td><input type=\"text\"  name=\"Efternavn\">"
                           : "<tr><td>&nbsp</td></tr>";
  if (n == "soeghjemkaldte") return m.queryLine(0) == "hjemkaldte" ? "?hjemkaldte" : "?Alle";
  if (n == "xx") {
    if (m.queryCount() == 0) return "xx";
    if (m.queryLine(0) == "hjem") return "xy";
    if (m.queryLine(0) == "Aarsafslutning") return "xz";
    return {};
  }
  if (n == "sommerbestil")
    return s.summerOrderingOpen ? "Kode:</td><td><input type=\"password\"  name=\"laererkode\" >" : std::string();
  if (n == "sommer_eller_ej") return s.summerOrderingOpen ? "sommer_bestil" : "searchbog_hold";
  if (n == "bognr") return m.queryCount() > 0 ? frame::htmlEscape(m.queryLine(0)) : std::string();
  return {};
}

// Heading of the code form by the operation word of query line 0.
std::string heading(const std::string& word) {
  if (word == "Telefonliste") return "Udskriv telefonliste/Send aflysning";
  if (word == "SMS") return "Send SMS-beskeder";
  if (word == "Skift") return "Skift password til WebMUNO og SMS";
  if (word == "Adresseliste") return "Udskriv adresseliste";
  if (word == "Aarsafslutning") return "&Aring;rsafslutning, hjemkaldelse - Kun l&aelig;rere";
  if (word == "Aarsafslutning_fag") return "&Aring;rsafslutning, hjemkaldelse - Kun fagansvarlige";
  if (word == "Fagansvarlig") return "Bestillinger - kun fagansvarlig";
  return "Bog-bestilling - Kun l&aelig;rere";
}

// Tags of the code form (PageProducerPassword) and the result note. The teachers' code
// page of "/password1" has its own registration with the password pages.
//   bestil  the path the form posts to (the order table)
//   bog     query line 0, kode: query line 1, hold: the posted class
std::string PageProducerPasswordHTMLTag(TWebModule1& m, const Tag& tag) {
  const frame::Settings& s = m.settings;
  const std::string& n = tag.name;
  if (n == "pptop")
    return "<body " + s.bodyColorAttr + ">\r<table line-height= 30 border=1 " + s.tableBackgroundAttr + "  >";
  if (n == "script") return s.scriptName;
  if (n == "farve") return s.farve;
  if (n == "overskrift") return heading(m.queryLine(0));
  if (n == "bestil") return "bestil";
  if (n == "bog") return frame::htmlEscape(m.queryLine(0));
  if (n == "kode") return frame::htmlEscape(m.queryLine(1));
  if (n == "hold") return frame::htmlEscape(m.contentValue("Hold"));
  return {};
}

const frame::PageRegistration kRegistration({}, {},
                                            {
                                                {"PageProducer1", &PageProducer1HTMLTag},
                                                {"PageProducer1e", &PageProducer1HTMLTag},
                                                {"PageProducer1LH", &PageProducer1HTMLTag},
                                                {"PageProducer1b", &PageProducer1HTMLTag},
                                                {"PageProducer1LE", &PageProducer1HTMLTag},
                                                {"PageProducer1LU", &PageProducer1HTMLTag},
                                                {"PageProducer1b_s", &PageProducer1HTMLTag},
                                                {"PageProducerPassword", &PageProducerPasswordHTMLTag},
                                                {"PageProducerResultat", &PageProducerPasswordHTMLTag},
                                            });

}  // namespace
