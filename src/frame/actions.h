// The action table and the dispatcher: a request path selects one row; its producer
// makes the page, then its handler runs (and may rework or replace the page).
#pragma once
#include <cstdio>
#include <span>
#include <string_view>

#include "frame/access.h"
#include "frame/module.h"

namespace frame {

// One row of the action table. Producer and handler are named, not linked: a name that
// no page has registered yet counts as absent, and the row falls through like "/form".
struct ActionItem {
  const char* name;      // action name, e.g. "Action_Bestil"
  const char* path;      // PathInfo it answers, matched whole and without regard to case
  const char* producer;  // template or query table producer, or nullptr
  const char* handler;   // OnAction handler, or nullptr
  bool isDefault;        // the one entry that answers every unmatched path
  // What the row needs before it runs: kTeacherWrite rows get a valid credential of the
  // teacher named by the posted field `teacherField`, or only the refusal page.
  AccessKind access = AccessKind::kOpen;
  const char* teacherField = "Laerer";
  const char* refusal = nullptr;  // the refusal page's message (the common one when none)
  // The page shows nothing of the site's settings (webparam): its request skips reading
  // them, and a page that reads no table either never opens the depot.
  bool withoutSiteSettings = false;
};

std::span<const ActionItem> actionTable();

// Runs the whole request on a module: before dispatch, the selected entry (or the
// default), after dispatch; an escaping error becomes the status-500 application error
// page. Returns true when the request was handled.
bool dispatch(TWebModule1& m);

// Runs one entry as if selected; returns Handled.
bool runAction(TWebModule1& m, const ActionItem& item);

// Where one request comes from and where its answer goes: its variables, its body and
// the sink of its answer; the persistent mode lends the depot session it keeps warm.
struct RequestContext {
  Environment environment;
  std::FILE* body;
  std::FILE* answer;
  data::Session* session = nullptr;  // none: the request opens and closes its own
};

// Answers one request: dispatch, then the session is finished (committed, closed or
// reset for the next request), then the answer is written. A failure that escapes the
// frame answers with the status-500 page.
void serveRequest(const RequestContext& context);

// The whole CGI process: the request from the environment and `in`, answered on `out`.
int runCgi(std::FILE* in, std::FILE* out);

}  // namespace frame
