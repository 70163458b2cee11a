// The frame of the teacher workflow pages: the self-posting pages (ordering, reservation,
// recall, student loans, ...) share one skeleton and one set of tags. A page's tag
// handler answers its own tags first and hands every other tag to workflowTag:
//
//   std::string PageProducerBestilHTMLTag(frame::TWebModule1& m, const frame::Tag& t) {
//     if (t.name == "titel") return ...;                 // the page's own tags
//     return frame::workflowTag(m, t, kBestilPage).value_or("");
//   }
//
// Request-wide state passes from tag to tag in m.wf (tags run in document order).
#pragma once
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "frame/module.h"

namespace frame {

// What a page adds to the shared frame.
struct WorkflowPage {
  // The help text of the "Vejledning" button, one sentence per entry; an empty entry is
  // an empty line. Sentences are written into the script as they stand (no double quotes).
  // Views of the page's literals: every page's help text is set up when the program
  // starts, and as strings each start copied them all, whichever page was asked for.
  std::vector<std::string_view> helpLines;
  // The student loans page: its `passwd` also accepts the school-system code written
  // backwards (a student handed over by the school administration).
  bool studentLoansPassword = false;
};

// What the tags of one page pass on to later tags, fresh for every request: the page's
// producer holds a PageStateScope<State> while it expands its template, and the tags read
// PageStateScope<State>::current(). Requests never share it; a tag asked outside the
// producer gets a spare state of its own thread.
namespace detail {
inline thread_local unsigned long requestSerial = 0;
}

// Called by the frame as each request starts: a spare page state never outlives the
// request that made it (a persistent process serves request after request).
inline void beginRequestPageStates() { ++detail::requestSerial; }

template <class State>
class PageStateScope {
 public:
  PageStateScope() : state_(std::make_unique<State>()), outer_(active_) { active_ = state_.get(); }
  ~PageStateScope() { active_ = outer_; }
  PageStateScope(const PageStateScope&) = delete;
  PageStateScope& operator=(const PageStateScope&) = delete;

  // The state of the page being produced on this thread.
  static State& current() {
    if (active_) return *active_;
    static thread_local std::unique_ptr<State> spare;
    static thread_local unsigned long spareOf = 0;
    if (!spare || spareOf != detail::requestSerial) {
      spare = std::make_unique<State>();
      spareOf = detail::requestSerial;
    }
    return *spare;
  }

 private:
  static inline thread_local State* active_ = nullptr;
  std::unique_ptr<State> state_;
  State* outer_;
};

// The shared tags: ordre, target, logo, script, pptop, farve, startfarve, WEBkode,
// host, Versionsdato ("01.06.2007"), the option lists laererne / mine_hold / fagene /
// holdene (workflow variant), masterpassword, passwd, valgt_hold, pwpopup, titelpopup,
// elevpopup, problem, bestilling (the common part: message and script block) and
// hovedside. nullopt for a tag the frame does not know (the page answers it or it
// expands to nothing).
std::optional<std::string> workflowTag(TWebModule1& m, const Tag& tag, const WorkflowPage& page);

// The `passwd` check, by the one credential rule (frame/access.h): a valid credential
// of the posted Laerer (the teacher's code in `password`, a hand-over credential, or the
// school code in `masterpassword`, which mints one) gives what the form carries on: the
// posted code or the hand-over credential, never a stored code. Student loans page only:
// a student's hand-over credential, or the school code written backwards, gives
// "rgtx_ont_izw". Else empty. Sets m.wf.passwordAccepted and m.actor whenever a teacher's
// credential holds. The value is raw (not escaped).
std::string checkWorkflowPassword(TWebModule1& m, bool studentLoansVariant);

// Whether the posted form carries the field with a value: a pressed button ("opret",
// "Delete", "godkend") or a filled-in box.
bool isPosted(TWebModule1& m, std::string_view field);

// The `fejltekst` tag of the order pages: the page message as a JavaScript alert, each
// CR written as "\n"; empty while there is no message.
std::string pageMessageAlert(TWebModule1& m);

// The message and script block that opens the `bestilling` tag of the self-posting
// pages: "<br>" + page message + "<br>" CR + the page's script block.
std::string messageAndScript(TWebModule1& m, const std::string& scriptBlock);

// The head of the `bestilling` tag of the pages that act on a searched title (ordering,
// summer ordering, student loans): while no title is searched, or "godkend" is posted,
// the message and script block, a posted "opret" first setting the message that title,
// teacher, password and class must be chosen; empty while a title is searched.
std::string titleFormHead(TWebModule1& m, const std::string& scriptBlock);

// The head of the `bestilling` tag of the pages that act on a teacher's class (pictures,
// SMS): bestillingCommon, "godkend" and "opret" posted together first setting the
// message that teacher, password and class must be chosen.
std::string classFormHead(TWebModule1& m, const WorkflowPage& page);

// Whether the posted password is a credential of the posted Laerer (the teacher's code,
// compared exactly, or a hand-over credential); an empty password opens nobody.
bool isTeacherPassword(TWebModule1& m);

// The `ekstra` tag of the pages that keep their query string until the teacher has
// signed in: empty for a teacher whose password matches (isTeacherPassword) or without a
// query string; otherwise "?" and the first query-string field, HTML-escaped.
std::string keptQueryString(TWebModule1& m);

// What the form carries on in `masterpassword`: a hand-over credential as posted; for the
// school code the posted teacher's hand-over credential (empty for nobody), for the school
// code written backwards a student's; never the school code itself. Other text as posted.
std::string carriedMasterpassword(TWebModule1& m);

// The way back to the start page (`hovedside`): a form to /startlectio carrying the
// hand-over credential, a form to /startludus carrying the password, or a plain link.
std::string hovedside(TWebModule1& m);

// The page's script block: saetdato(), affyr(), vejledning() with the help lines and
// the logo title, confirmSubmit(). Lines end with CR.
std::string scriptBlock(const std::vector<std::string_view>& helpLines, const std::string& logoTitle);
std::string scriptBlock(TWebModule1& m, const WorkflowPage& page);

// The common text of the `bestilling` tag: "<br>" + page message + "<br>" + script block.
std::string bestillingCommon(TWebModule1& m, const WorkflowPage& page);

// The order and book-holders pages send every blank after the first of a run in a team
// name as "¤"; this turns each "¤" back into a blank: "2.a¤Fys" -> "2.a Fys".
std::string decodeBlankMarks(std::string_view text);

// <input type="hidden"  name="NAME"  value="VALUE"> with the value HTML-escaped.
std::string hiddenInput(std::string_view name, std::string_view value);

// The stock colour of one day of the reservation calendar.
//   available: stock total minus copies reserved that day; need: copies of the
//   reservation in question; reduction: need when the day lies in that reservation's
//   period and its copies are not counted again, else 0.
// The first rule that holds: no title chosen E1E1E1; 2*need - reduction < available
// ADFF2F; round(1.3*need) - reduction < available 90EE90; available >= need - reduction
// FFD700; round(0.8*need) - reduction < available FFC0CB; else FF4500. Rounding is to
// the nearest integer, half to even (need 5: 1.3*5 = 6.5 rounds to 6).
std::string stockColour(bool titleChosen, long long available, long long need, long long reduction);

// bgcolor="RRGGBB" for a colour of the scale.
std::string stockColourAttribute(std::string_view colour);

// The legend under the calendar: one row per colour of the scale (ADFF2F ... FF4500).
std::string stockLegend();

// Integer rounding of need * tenths / 10, half to even (roundTenths(5, 13) == 6).
long long roundTenths(long long need, long long tenths);

}  // namespace frame
