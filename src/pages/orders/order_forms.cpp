// The checks of the create and delete buttons and the deletion of a teacher's own web
// order; see order_forms.h.
#include "pages/orders/order_forms.h"

#include <cerrno>
#include <cstdlib>

#include "frame/access.h"
#include "frame/audit.h"


namespace orders {

bool acceptCreateForm(frame::TWebModule1& m, std::string_view teacher, std::string_view cls,
                      const char* passwordMessage, bool nextYear) {
  // The checks run in this order and stop at the first failure, so only that failure's message
  // ends up in pageMessage.
  if (!m.wf.passwordAccepted || teacher.empty()) {
    m.wf.pageMessage = passwordMessage;
    return false;
  }
  if (cls.empty() || m.wf.chosenNumber == 0) {
    m.wf.pageMessage = "Mangler at vælge titel eller hold";
    return false;
  }
  // Only for a class that exists and is the signed-in teacher's (next year's for the
  // next-year orders).
  const bool own = nextYear ? frame::mayActOnNextYearClass(m, m.actor.teacher, cls)
                            : frame::mayActOnClass(m, m.actor.teacher, cls);
  if (!own) {
    m.wf.pageMessage = kNotYourClassMessage;
    // The refusal is recorded under the signed-in teacher (m.actor.teacher), not under the teacher
    // named in the form.
    audit::recordRefusal(m, m.actor.teacher, kNotYourClassMessage);
    return false;
  }
  return true;
}

std::optional<std::string> tickedForDeletion(frame::TWebModule1& m, std::string& overviewMessage,
                                             const char* passwordMessage) {
  if (!m.wf.passwordAccepted || m.contentValue("Laerer").empty()) {
    overviewMessage = passwordMessage;
    return std::nullopt;
  }
  std::string resnr = m.contentValue("resnr");
  if (resnr.empty()) {
    overviewMessage = kNothingChosenMessage;
    return std::nullopt;
  }
  return resnr;
}

bool deleteOwnWebOrder(data::Session& session, const std::string& resnr, const std::string& teacher) {
  char* end = nullptr;
  errno = 0;
  // Parsing must consume the whole text without overflow: "12a" stops at 'a' and is rejected, and
  // "99999999999999999999" sets errno to ERANGE.
  const long long number = std::strtoll(resnr.c_str(), &end, 10);
  const bool isNumber = end && *end == '\0' && errno == 0;
  data::Transaction tx(session);
  data::Table orders(session, "webbestil.db");
  orders.open();
  // Searching with std::to_string(number) normalises the text, so "007" finds order 7. Only the
  // first matching row's owner is compared with the teacher.
  const bool found = isNumber && orders.locate("resnr;udlever", {std::to_string(number), "True"}) &&
                     data::equalsIgnoreCase(orders.field("laerer").asString(), teacher);
  if (found) {
    // The stored initials, not the posted ones, key the sub-group deletion, so a case difference
    // in the posted name still removes the right students.
    const std::string owner = orders.field("laerer").asString();
    const std::string cls = orders.field("holdnavn").asString();
    const std::string book = orders.field("bognummer").asString();
    orders.deleteRecord();
    deleteSubGroup(session, owner, cls, book);
  }
  orders.close();
  // The commit happens whether or not an order was found.
  tx.commit();
  return found;
}

std::string depotInitials(data::Session& session, const std::string& posted) {
  if (posted.empty()) return posted;
  data::Table teachers(session, "lptabel.db");
  teachers.open();
  // The stored spelling is returned, so "ab" becomes the depot's "AB"; an unknown name comes back
  // exactly as posted.
  return teachers.locate("laerer", {posted}, true) ? teachers.field("laerer").asString() : posted;
}

bool locateWebOrder(data::Table& webOrders, const std::string& teacher, const std::string& cls,
                    const std::string& book, bool order) {
  return webOrders.locate("laerer;holdnavn;bognummer;udlever", {teacher, cls, book, order ? "True" : "False"});
}

void deleteSubGroup(data::Session& session, const std::string& teacher, const std::string& cls,
                    const std::string& book) {
  // Students under the class name "EnkeltUd" are never deleted here.
  if (cls == "EnkeltUd") return;
  data::Query q(session);
  // Parameters carry the values, so initials or class names containing quotes cannot alter the
  // statement.
  q.setSql("delete from webbestil_elev where laerer=:laerer and hold=:hold and bognummer=:bognummer");
  q.setParam("laerer", teacher);
  q.setParam("hold", cls);
  q.setParam("bognummer", book);
  q.execSql();
}

}  // namespace orders
