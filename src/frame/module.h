// TWebModule1: the context of one request. It owns the request's settings (read before
// dispatch from web_muno.ini and webparam), the database session, the workflow pages'
// request-wide state and the response. Every producer, handler and tag handler gets it.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/db.h"
#include "frame/request.h"
#include "frame/response.h"

namespace frame {

// Request-wide settings made before dispatch.
struct Settings {
  std::string scriptName;            // SCRIPT_NAME, base of every link and form action
  std::string scriptFolder;          // scriptName without the program's 12-character file name
  std::string signaturePrefix;       // from web_muno.ini line 1 after "&", ends with "\"
  bool ludusMode = false;            // PathInfo mentions LUDUS: no menu
  std::string logoTitle = "MUNO Informatik; WebMUNO 6.1 (build 004)";
  bool iniFound = false;
  std::string setupFailure;          // set-up could not read its configuration: the page says this instead
  std::string databaseLocation = "winmuno";
  std::string ludusTimeoutLine;      // replaces line 5 of the Ludus hand-over page when the ini exists
  std::string hjemkaldte;            // recall text of the student loan list
  std::string lectiokode;            // school-system code
  std::string studentNameExpr = "elev2.fornavn+\" \"+elev2.efternavn ";
  std::string tableStyleBlock;
  std::string bodyColorAttr;         // bgcolor="RRGGBB"
  std::string tableBackgroundAttr;   // " background=..." or " bgcolor=..."
  std::string farve;                 // page colour for tags and query tables
  std::string startfarve;            // as stored
  std::string stylesheetHead;
  bool showPrices = false;           // medtag_pris
  std::string webkodeLabel = "Web-kode";
  bool summerOrderingOpen = false;   // Bestil
  bool yearEndRecallOpen = false;    // Hjemkald
  bool noMenu = false;
  bool surnameSearch = false;        // elevnavn
  int webparamFieldCount = 0;        // columns of webparam (some settings need enough of them)
  std::vector<std::string> menuLines;  // the menu block put in front of the page templates
  bool menuShown = false;
};

// State that the workflow pages pass from tag to tag within one request.
struct WorkflowState {
  std::string pageMessage;
  bool passwordAccepted = false;
  bool problem = false;
  std::string searchText;
  long long chosenNumber = 0;
  long long stockTotal = 0;
  long long stockOut = 0;
  bool gateClosed = false;  // the function gate refused the page before its tags ran
};

// The teacher a valid credential names (frame/access.h), and what the answer may carry on
// to the next page.
struct Actor {
  std::string teacher;     // initials as the depot keeps them; empty: no valid credential
  std::string credential;  // the posted code, or a hand-over credential of this teacher
  bool handOver = false;   // came by a hand-over credential (or the school code)
  bool valid() const { return !teacher.empty(); }
};

class TWebModule1 {
 public:
  // A request with a depot session of its own (a CGI process).
  TWebModule1(Request& request, Response& response)
      : ownSession_(std::make_unique<data::Session>()), request(request), response(response), session(*ownSession_) {
    session.setAliasDirectory(request.setting("WINMUNO_PATH"));
  }
  // A request on a session that outlives it (the persistent mode keeps the depot's
  // connection warm between requests; the session is reset before it is lent again).
  TWebModule1(Request& request, Response& response, data::Session& session)
      : request(request), response(response), session(session) {
    session.setAliasDirectory(request.setting("WINMUNO_PATH"));
  }

 private:
  std::unique_ptr<data::Session> ownSession_;

 public:
  Request& request;
  Response& response;
  data::Session& session;
  Settings settings;
  WorkflowState wf;
  // Who the request acts for; resolved before a row marked kTeacherWrite runs.
  Actor actor;

  // Ends the request's use of the depot before its answer is written: its own session is
  // closed, a lent one reset for the next request (data::Session::endRequest).
  void finishSession() {
    if (ownSession_) session.close();
    else session.endRequest();
  }

  // Field access as the pages use it (empty when missing).
  std::string queryValue(std::string_view name) { return request.queryFields().value(name); }
  std::string contentValue(std::string_view name) { return request.contentFields().value(name); }
  std::string queryLine(size_t i) { return request.queryFields().line(i); }
  size_t queryCount() { return request.queryFields().count(); }
  const std::string& pathInfo() const { return request.pathInfo(); }

  // Appends "date,time,message" to log_web.txt in the depot's alias directory, only when
  // that file already exists.
  void log(const std::string& message);

  // Date of the last change of the loans data, "dd-mm-yyyy" ("30-12-1899" when unknown).
  // Computed on first use: only pages that show it pay for it.
  const std::string& updatedDate();

  // URL of the maker's logo and pictures: WEBMUNO_MAKER_HOST + path, or the path alone
  // (served by the same web server) when that setting is empty.
  std::string makerUrl(std::string_view path) const;

  // Student numbers whose pictures the pictures page wrote to elevbilleder/.
  std::vector<std::string> temporaryPictures;

 private:
  std::string updatedDate_;
};

// One placeholder of a template: "<#name a=1 b="x y">".
struct Tag {
  std::string name;
  std::vector<std::pair<std::string, std::string>> params;
  std::string param(std::string_view key) const;
};

using ProducerFn = std::string (*)(TWebModule1&);
using HandlerFn = void (*)(TWebModule1&, bool& handled);
using TagHandlerFn = std::string (*)(TWebModule1&, const Tag&);

}  // namespace frame
