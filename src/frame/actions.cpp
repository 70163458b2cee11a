// The action table (76 rows, in dispatch order) and the dispatch loop.
#include "frame/actions.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <typeinfo>

#include "frame/audit.h"
#include "frame/html.h"
#include "frame/registry.h"
#include "frame/setup.h"
#include "frame/workflow.h"

namespace frame {
namespace {

// Columns: action name, path, producer, handler, default, access, teacher field. Rows
// marked kTeacherWrite write on every request: the frame lets their handler run only for
// a valid credential of the teacher in the named posted field (resolveActor). The
// self-posting pages write only on a button and check the workflow password of the
// teacher themselves (checkWorkflowPassword, the same rule). Rows without producer and
// handler ("/form", "/passwordcheck", "/vis_reserver") answer nothing, so such a path
// ends at the default entry, the start page. WebModule1Action_BestilAction is the
// function gate: it refuses the page when the depot has closed the function; runAction
// asks it before the producer, so a closed function's page is never built. The devices'
// endpoints (withoutSiteSettings) answer without the site's colours, menu and pictures.

// A row of a page that shows nothing of the site's settings (see ActionItem).
constexpr ActionItem withoutSiteSettings(ActionItem item) {
  item.withoutSiteSettings = true;
  return item;
}

constexpr ActionItem kActions[] = {
    {"ActionSearch", "/search", "QueryTableProducer1", nullptr, false},
    {"ActionForm", "/form", nullptr, nullptr, false},
    {"Actionform_elev", "/form_elev", "PageProducerElevlaan", nullptr, false},
    {"Actionform_laerer_elev", "/form_laerer_e", "PageProducerBogHoldElev", nullptr, false},
    {"Actionform_laerer_hold", "/form_laerer_h", "PageProducerBogHoldElev", nullptr, false},
    {"ActionForm_laerer_UD", "/form_laerer_u", "PageProducerHjemkald", nullptr, false},
    {"ActionForm_bestil", "/form_bestil", "PageProducerBestil", nullptr, false},
    {"Actionform_bestil_sommer", "/form_bestil_sommer", "PageProducerSommerBestilling",
     "WebModule1Actionform_bestil_sommerAction", false},
    {"ActionRecord", "/record", nullptr, "RecordAction", false},
    {"ActionSearchBogHold", "/searchbog_hold", "QueryTableProducer2", nullptr, false},
    {"ActionRecordBog", "/recordbog", nullptr, "WebModule1ActionRecordBogAction", false},
    {"ActionSearchBogElever", "/searchbog_elever", "QueryTableProducer3", nullptr, false},
    {"ActionRecordBogElev", "/recordbogElev", nullptr, "WebModule1ActionRecordBogElevAction", false},
    {"ActionSearchLaerer", "/search_laerhold", "QueryTableProducer4", "WebModule1ActionSearchLaererAction", false},
    {"ActionRecordLaerer", "/RecordLaerer", nullptr, "ActionRecordLaerer", false},
    {"ActionRecordHoldOversigt", "/recordhold", nullptr, "WebModule1ActionRecordHoldOversigtAction", false},
    {"ActionPassword2", "/password2", nullptr, "WebModule1ActionPassword2Action", false},
    {"ActionBestil", "/bestil", "QueryTableProducerBestil", nullptr, false},
    {"Action_hjemkald", "/hjemkald", nullptr, "WebModule1Action_hjemkaldAction", false, AccessKind::kTeacherWrite,
     "Laerer", "Ikke korrekt kode - hjemkaldelser endnu ikke registreret!"},
    {"Actionpassword1", "/password1", "PageProducerLaerer", "WebModule1Actionpassword1Action", false},
    {"ActionPasswordCheck", "/passwordcheck", nullptr, nullptr, false},
    {"Actiontelefonliste", "/telefon", nullptr, "WebModule1ActiontelefonlisteAction", false},
    {"Actionadresse", "/adresse", "QueryTableProducer_adresse", "WebModule1ActionadresseAction", false},
    {"Direkteopslag", "/direkte", nullptr, "WebModule1DirekteopslagAction", false},
    {"ActionHjemkald", "/lav_hjemkald", nullptr, "WebModule1ActionHjemkaldAction", false, AccessKind::kTeacherWrite, "Laerer"},
    {"ActionSommerbestil", "/sommer_bestil", "QueryTableProducerSommerbestil", nullptr, false},
    {"Action_OK_sommerbestil", "/lav_sommerbestil", nullptr, "WebModule1Action_OK_sommerbestilAction", false, AccessKind::kTeacherWrite, "laerkode"},
    {"ActionSommerOversigt", "/sommer_oversigt", "QueryTableProducerSommer_oversigt", nullptr, false},
    {"Action_fortrydbestil", "/fortryd_bestil", nullptr, "WebModule1Action_fortrydbestilAction", false, AccessKind::kTeacherWrite, "laerer"},
    {"Action_fagansvar", "/search_fagansvar", "QueryTableProducer_fagansvar", nullptr, false},
    {"Action_stopbestil", "/stop_bestil", nullptr, "WebModule1Action_stopbestilAction", false, AccessKind::kTeacherWrite, "Laerer"},
    {"Action_laesbestil", "/laesbestil", nullptr, "WebModule1Action_laesbestilAction", false},
    {"Action_sletbestil", "/sletbestil", nullptr, "WebModule1Action_sletbestilAction", false},
    {"Action_konfirmer", "/konfirmer", nullptr, "WebModule1Action_konfirmerAction", false, AccessKind::kTeacherWrite, "laerer"},
    {"Action_konfirmer_under", "/konfirmer_under", nullptr, "WebModule1Action_konfirmer_underAction", false, AccessKind::kTeacherWrite, "laerer"},
    {"Action_send_sms", "/sms", nullptr, "WebModule1Action_send_smsAction", false, AccessKind::kTeacherWrite, "Laerer"},
    {"Action_smsindgang", "/smsindgang", nullptr, "WebModule1Action_smsindgangAction", false},
    {"Action_skiftpassword", "/skiftpass", nullptr, "WebModule1Action_skiftpasswordAction", false},
    {"Action_Reserver", "/reserver", "PageProducerRes", "WebModule1Action_BestilAction", false},
    {"Action_Reserver2", "/vis_reserver", nullptr, nullptr, false},
    {"Action_Bestil", "/bestilling", "PageProducerBestil", "WebModule1Action_BestilAction", false},
    {"Action_ludus", "/ludus", "PageProducerLudus", nullptr, false},
    {"Action_hjemkaldelse", "/Hjemkaldelse", "PageProducerHjemkald", "WebModule1Action_BestilAction", false},
    {"Action_Start", "/start", nullptr, "WebModule1Action_StartAction", true},
    {"Action_elevlaan", "/elevlaan", "PageProducerElevlaan", "WebModule1Action_BestilAction", false},
    {"Action_UdEnkelt", "/Udenkelt", "PageProducerUdEnkelt", "WebModule1Action_BestilAction", false},
    {"Action_sletenkelt", "/sletenkelt", nullptr, "WebModule1Action_sletenkeltAction", false},
    {"Action_Somerbestilling", "/sommerbestilling", "PageProducerSommerBestilling", "WebModule1Action_BestilAction",
     false},
    {"Action_Aarsafslutning", "/aarsslutning", "PageProducerAarsslut", "WebModule1Action_BestilAction", false},
    {"Action_BogHoldElev", "/bogholdelev", "PageProducerBogHoldElev", "WebModule1Action_BestilAction", false},
    {"Ludus_Action_Bestil", "/ludus_bestilling", "PageProducerBestil", "WebModule1Action_BestilAction", false},
    {"Ludus_Action_Reserver", "/ludus_reserver", "PageProducerRes", "WebModule1Action_BestilAction", false},
    {"Ludus_Action_Hjemkaldelse", "/ludus_Hjemkaldelse", "PageProducerHjemkald", "WebModule1Action_BestilAction",
     false},
    {"Ludus_Action_Elevlaan", "/ludus_elevlaan", "PageProducerElevlaan", "WebModule1Action_BestilAction", false},
    {"Ludus_Action_Udenkelt", "/ludus_Udenkelt", "PageProducerUdEnkelt", "WebModule1Action_BestilAction", false},
    {"Ludus_Action_Sommerbestilling", "/ludus_sommerbestilling", "PageProducerSommerBestilling",
     "WebModule1Action_BestilAction", false},
    {"Ludus_Action_Aarsafslutning", "/ludus_aarsslutning", "PageProducerAarsslut", "WebModule1Action_BestilAction",
     false},
    {"Ludus_Action_BogHoldElev", "/ludus_bogholdelev", "PageProducerBogHoldElev", "WebModule1Action_BestilAction",
     false},
    {"Action_BogOversigt", "/bogoversigt", "PageProducerBogOversigt", "WebModule1Action_BestilAction", false},
    {"Action_old_start", "/oldstart", "PageProducer1", nullptr, false},
    withoutSiteSettings({"ActionImage", "/image", nullptr, "WebModule1ActionImageAction", false}),
    {"ActionBilleder", "/billeder", "PageProducerBilleder", nullptr, false},
    {"ActionHvemhar", "/hvemhar", nullptr, "WebModule1ActionHvemharAction", false},
    {"ActionBilledliste", "/billedliste", nullptr, "WebModule1ActionBilledlisteAction", false},
    {"Action_Lectio", "/lectio", "PageProducerLectio", nullptr, false},
    {"Action_startlectio", "/startlectio", nullptr, "WebModule1Action_startlectioAction", false},
    {"Action_start_SMS", "/startsms", "PageProducerSMS", nullptr, false},
    withoutSiteSettings({"Action_status_bogportal", "/status", nullptr, "WebModule1Action_status_bogportalAction", false}),
    withoutSiteSettings({"ActioRfidCheck", "/rfidcheck", nullptr, "WebModule1ActioRfidCheckAction", false}),
    {"ActionKantine", "/Kantine", "PageProducerKantine", nullptr, false},
    {"Action_kantinestart", "/start_kantine", nullptr, "WebModule1Action_kantinestartAction", false},
    {"Action_varer", "/varer", "PageProducerVarer", nullptr, false},
    withoutSiteSettings({"ActionMobil", "/mobil", nullptr, "WebModule1ActionMobilAction", false}),
    {"Ludus_action_start", "/startludus", nullptr, "WebModule1Ludus_action_startAction", false},
    {"Action_vis_underskrift", "/underskriftliste", nullptr, "WebModule1Action_vis_underskriftAction", false},
    {"Action_startlectio_elev", "/startlectio_elev", nullptr, "WebModule1Action_startlectio_elevAction", false},
};
static_assert(std::size(kActions) == 76, "the action table has 76 rows");

// Whole-path match, letters A-Z without regard to case.
bool pathMatches(std::string_view pattern, std::string_view path) {
  if (pattern.size() != path.size()) return false;
  for (size_t i = 0; i < path.size(); ++i) {
    char a = pattern[i], b = path[i];
    if (a >= 'a' && a <= 'z') a = char(a - 32);
    if (b >= 'a' && b <= 'z') b = char(b - 32);
    if (a != b) return false;
  }
  return true;
}

constexpr std::string_view kGateHandler = "WebModule1Action_BestilAction";

std::string errorClassName(const std::exception& e) {
  if (dynamic_cast<const data::DbError*>(&e)) return "EDatabaseError";
  if (dynamic_cast<const DecodeError*>(&e)) return "EConvertError";
  return "Exception";
}

}  // namespace

std::span<const ActionItem> actionTable() { return kActions; }

bool runAction(TWebModule1& m, const ActionItem& item) {
  bool handled = false;
  HandlerFn h = item.handler ? findHandler(item.handler) : nullptr;
  // The one access check of the writing rows, before anything runs. The handler then
  // reads the form without the credential fields, as the form was before it carried one.
  if (item.access == AccessKind::kTeacherWrite) {
    m.actor = resolveActor(m, item.teacherField);
    if (!m.actor.valid()) {
      audit::recordRefusal(m, m.contentValue(item.teacherField), "ingen gyldig kode for læreren");
      m.response.content = refusalPage(m, item.refusal);
      return true;
    }
    m.request.dropContentFields({"password", "masterpassword"});
  }
  // The function gate decides before the page is built: a workflow page's tags carry
  // out what the posted buttons ask for, and a closed function must write nothing.
  // A closed gate sets m.wf.gateClosed and answers with its alert instead of the page.
  const bool gated = h && std::string_view(item.handler) == kGateHandler;
  if (gated) {
    handled = true;
    h(m, handled);
    if (m.wf.gateClosed) return handled;
  }
  if (item.producer && producerExists(item.producer)) {
    handled = true;
    m.response.content = runProducer(m, item.producer);
  }
  if (h && !gated) {
    handled = true;
    h(m, handled);
  }
  return handled;
}

bool dispatch(TWebModule1& m) {
  if (m.response.sent) return true;
  bool handled = false;
  try {
    std::string path = m.request.pathInfo();
    if (path == "/") path.clear();
    const ActionItem* selected = nullptr;
    for (const ActionItem& item : kActions)
      if (pathMatches(item.path, path)) {
        selected = &item;
        break;
      }
    WebModule1BeforeDispatch(m, !selected || !selected->withoutSiteSettings);
    if (!m.settings.setupFailure.empty()) {
      m.response.content = "<H3>WebMUNO fejlede(1) med følgende meddelelse: " + htmlEscape(m.settings.setupFailure) +
                           "</H3>";
      WebModuleAfterDispatch(m);
      return true;
    }
    const ActionItem* fallback = nullptr;
    for (const ActionItem& item : kActions) {
      if (item.isDefault) fallback = &item;
      if (pathMatches(item.path, path) && runAction(m, item)) {
        handled = true;
        break;
      }
    }
    if (!handled && fallback) handled = runAction(m, *fallback);
    if (handled && !m.response.sent) WebModuleAfterDispatch(m);
  } catch (const std::exception& e) {
    m.response.statusCode = 500;
    m.response.reasonText = "Internal Server Error";
    m.response.contentType = "text/html";
    m.response.stream.reset();
    m.response.content = "<html><body><h1>Internal Application Error</h1>\r\n<p>" + htmlEscape(e.what()) +
                         "\r\n<p><hr width=\"100%\"><i>" + htmlEscape(m.request.pathInfo()) + "</i></body></html>";
    handled = true;
    try {
      WebModuleAfterDispatch(m);
    } catch (...) {
    }
  }
  return handled;
}

void serveRequest(const RequestContext& context) {
  beginRequestPageStates();
  std::string failureClass, failure;
  try {
    Request request(context.environment, context.body);
    Response response;
    // Everything the request does is finished before its answer is written: the web
    // server may end the process as soon as the answer is complete, and a persistent
    // process waits for the next request as soon as it has answered.
    bool handled = false;
    {
      std::optional<TWebModule1> module;
      if (context.session) module.emplace(request, response, *context.session);
      else module.emplace(request, response);
      handled = dispatch(*module);
      module->finishSession();
    }
    if (handled && !response.sent) response.send(context.answer, !request.protocolVersion().empty());
    return;
  } catch (const std::exception& e) {
    failureClass = errorClassName(e);
    failure = e.what();
  } catch (...) {
    failureClass = "Exception";
    failure = "Ukendt fejl";
  }
  // The request failed before it could answer: a lent session is left as a new one.
  if (context.session) context.session->endRequest();
  std::string bytes = startupFailureBytes(failureClass, failure);
  std::fwrite(bytes.data(), 1, bytes.size(), context.answer);
  std::fflush(context.answer);
}

int runCgi(std::FILE* in, std::FILE* out) {
  serveRequest(RequestContext{Environment(), in, out, nullptr});
  return 0;
}

}  // namespace frame
