// Recording who acts, refusals and messages sent. See audit.h.
#include "frame/audit.h"

#include <exception>
#include <string>

#include "frame/module.h"

namespace audit {

void setActor(frame::TWebModule1& m, std::string_view initials) { m.session.auditActor.teacher = initials; }

namespace {

// A refusal or a message sent is already the page's answer (a message cannot be called
// back): a record that cannot be written is noted in the log instead of failing the page.
void recordEvent(frame::TWebModule1& m, const char* kind, std::string_view teacher, std::string_view what) {
  try {
    m.session.recordAuditEvent(kind, std::string(teacher), std::string(what));
  } catch (const std::exception& e) {
    m.log(std::string("Kan ikke gemme i loggen over ændringer (") + kind + "): " + e.what());
  }
}

}  // namespace

void recordRefusal(frame::TWebModule1& m, std::string_view initials, std::string_view reason) {
  recordEvent(m, "afvist", initials, reason);
}

void recordSent(frame::TWebModule1& m, std::string_view what) {
  recordEvent(m, "sendt", m.session.auditActor.teacher, what);
}

}  // namespace audit
