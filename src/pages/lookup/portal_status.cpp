// The book portal's status poll: the same fixed XML for every request.
#include "frame/registry.h"

namespace {

void WebModule1Action_status_bogportalAction(frame::TWebModule1& m, bool&) {
  m.response.content =
      "<?xml version=\"1.0\" encoding=\"iso-8859-1\" ?><MUNO><header><protokol>1.0</protokol><institution>451207"
      "</institution><instnavn>Nordvig Gymnasium</instnavn><status>ok</status><handling>status</handling>"
      "<antal>0</antal><besked>Der blev ikke returneret nogen forespørgsler</besked></header></MUNO>";
}

const frame::PageRegistration kRegistration({}, {{"WebModule1Action_status_bogportalAction",
                                                   &WebModule1Action_status_bogportalAction}},
                                            {});

}  // namespace
