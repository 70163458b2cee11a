// Recording who acts, refusals and messages sent. See audit.h.
#include "frame/audit.h"

#include <string>

#include "frame/module.h"

namespace audit {

void setActor(frame::TWebModule1& m, std::string_view initials) { m.session.auditActor.teacher = initials; }

void recordRefusal(frame::TWebModule1& m, std::string_view initials, std::string_view reason) {
  m.session.recordAuditEvent("afvist", std::string(initials), std::string(reason));
}

void recordSent(frame::TWebModule1& m, std::string_view what) {
  m.session.recordAuditEvent("sendt", m.session.auditActor.teacher, std::string(what));
}

}  // namespace audit
