// /bestil: the target of the older order form that the teacher password page builds.
// The teacher gives a password (or CPR number) instead of initials, a class, a book
// number, a comment and "ud" (hand out) or "ind" (recall). When they match a teacher of
// that class, the order or recall is registered at once and the matching row is shown.

#include <optional>

#include "data/db.h"
#include "frame/audit.h"
#include "frame/access.h"
#include "frame/clock.h"
#include "frame/html.h"
#include "frame/query_table.h"
#include "frame/registry.h"
#include "pages/orders/order_forms.h"

namespace {

using frame::TWebModule1;

const char* const kQueryBestil[] = {
    "select",
    "lptabel.laerer,",
    "holdfuld.hold,",
    "bog2.bognummer,",
    "bog2.titel,",
    "holdfuld.antal,holdfuld.kode",
    "from lptabel,holdfuld,bog2",
    "where ( upper(lptabel.kode) = upper( :laerer) or upper(lptabel.cpr)= upper( :laerer))",
    "and  upper(holdfuld.lærer)=upper(lptabel.laerer)",
    "and upper(holdfuld.hold) = upper(:hold)",
    "and bog2.bognummer=:bognummer",
    "and  :kommentar <> \"%&/\"",
    "and  :udind <>\" \"",
};

const char* const kOrderedCaption = "<h2><b>F&oslash;lgende titel er bestilt hos boginspektor</b></h2>";
const char* const kRecalledCaption = "<h2><b>F&oslash;lgende titel er hjemkaldt hos boginspektor</b></h2>";
const char* const kAlreadyCaption =
    "<h2><b>F&oslash;lgende titel er allerede bestilt/hjemkaldt hos boginspektor</b></h2>";

// Adds `delta` to the copies out on loan of one book (nothing when the book is unknown).
void addToBooksOut(data::Session& session, const std::string& book, long long delta) {
  data::Table books(session, "Bog2.DB");
  books.open();
  if (!books.locate("bognummer", {book})) return;
  const long long out = books.field("antal").asInteger();
  books.edit();
  books.setFieldValue("antal", data::Value::integer(out + delta));
  books.post();
}

// The kind the form asks for: "ud" an order to hand out, "ind" a recall; nothing else
// (a missing or forged choice) is either.
std::optional<bool> askedKind(const frame::Fields& fields) {
  const std::string udind = data::upperDanish(fields.value("udind"));
  if (udind == "UD") return true;
  if (udind == "IND") return false;
  return std::nullopt;
}

// Cancels what a /bestil order or recall of the teacher wrote with its web row: the
// class-loan row marked "Best" of that teacher, class and book, and the copies it added
// to the book's count. A class loan written any other way (a real loan handed out long
// ago, the order page's row) is not the form's to remove.
void cancelFormLoan(TWebModule1& m, const std::string& teacher, const std::string& cls, const std::string& book) {
  data::Table loans(m.session, "Hold2win.DB");
  loans.open();
  if (!loans.locate("holdnr;bognummer;lærer;fag", {cls, book, teacher, "Best"})) return;
  const long long added = loans.field("Hjem_antal").asInteger();
  loans.deleteRecord();
  addToBooksOut(m.session, book, -added);
}

// Registers the order or recall of the query's current row; returns the caption.
// The web order row, the class-loan row and the books' count change together. The
// teacher's waiting row of the same kind makes the form a repeat; one of the other kind
// is withdrawn (the form's "ud" cancels the teacher's recall, "ind" the order).
std::string registerOrder(TWebModule1& m, data::Query& q, bool order, const std::string& comment) {
  // The query found the teacher by the posted code: the credential is verified.
  const std::string teacher = q.field("laerer").asString();
  audit::setActor(m, teacher);
  const std::string cls = q.field("hold").asString();
  const std::string book = q.field("bognummer").asString();
  const long long classSize = q.field("antal").asInteger();

  data::Transaction tx(m.session);
  data::Table orders(m.session, "webbestil.db");
  orders.open();
  std::string caption = order ? kOrderedCaption : kRecalledCaption;
  if (orders::locateWebOrder(orders, teacher, cls, book, order)) {
    tx.commit();
    return kAlreadyCaption;
  }
  if (orders::locateWebOrder(orders, teacher, cls, book, !order)) {
    orders.deleteRecord();
    if (!order) orders::deleteSubGroup(m.session, teacher, cls, book);
    cancelFormLoan(m, teacher, cls, book);
    tx.commit();
    return caption;
  }
  if (order) orders::deleteSubGroup(m.session, teacher, cls, book);  // a new order goes to the whole class
  orders.append();
  orders.setField("laerer", teacher);
  orders.setField("holdnavn", cls);
  orders.setField("bognummer", book);
  orders.setField("titel", q.field("titel").asString());
  orders.setFieldValue("antal", data::Value::integer(classSize));
  orders.setField("udlever", order ? "True" : "False");
  orders.setField("kommentar", comment);
  orders.post();

  data::Table loans(m.session, "Hold2win.DB");
  loans.open();
  loans.append();
  loans.setField("holdnr", cls);
  loans.setField("bognummer", book);
  loans.setField("Lærer", teacher);
  loans.setField("Fag", "Best");
  loans.setField("Uddato", frame::formatNow("%Y-%m-%d"));
  loans.setFieldValue("Hjem_antal", data::Value::integer(classSize));
  loans.post();

  addToBooksOut(m.session, book, classSize);
  tx.commit();
  return caption;
}

// What the code tests of the query compare with: the posted code, or for a teacher's
// hand-over credential that teacher's stored code (else CPR number). An empty code, or a
// hand-over credential of a teacher with neither, becomes a text no teacher's code or
// CPR number can equal: an empty code must never order in the name of a teacher whose
// code or CPR number is blank.
std::string codeToMatch(TWebModule1& m, const std::string& code) {
  const std::string nobody(1, '\x03');
  if (code.empty()) return nobody;
  const std::optional<std::string> handedOver = frame::handOverIdentity(m, code);
  if (!handedOver) return code;
  data::Table teachers(m.session, "lptabel.db");
  teachers.open();
  if (!teachers.locate("laerer", {*handedOver}, true)) return nobody;
  for (const char* column : {"kode", "cpr"}) {
    const std::string stored = teachers.field(column).asString();
    if (!stored.empty()) return stored;
  }
  return nobody;
}

std::string QueryTableProducerBestil(TWebModule1& m) {
  data::Query q(m.session);
  for (const char* line : kQueryBestil) q.addSql(line);
  // The password field fills both tests: the teacher's code or the teacher's CPR number.
  q.beforeOpen = [&m](data::Query& query) {
    m.session.removeAllPasswords();
    m.session.addPassword("bavo");
    // A form that chose neither "ud" nor "ind" matches no row: it gets the form's error
    // footer and registers nothing.
    const frame::Fields& fields = m.request.method() == "GET" ? m.request.queryFields() : m.request.contentFields();
    if (!askedKind(fields)) query.setParam("udind", " ");
    const std::vector<std::string>& names = query.paramNames();
    std::string first;
    bool seen = false;
    for (size_t i = 0; i < names.size(); ++i) {
      if (!data::equalsIgnoreCase(names[i], "laerer")) continue;
      if (!seen) {
        first = codeToMatch(m, query.paramAt(i));
        seen = true;
      }
      query.setParamAt(i, first);
    }
  };
  frame::QueryTableProducer producer = frame::makeQueryTableProducer(m, "QueryTableProducerBestil", q);
  producer.onCreateContent = [&m, &q](frame::QueryTableProducer& p, bool&) {
    p.tableAttributes.bgColor = m.settings.farve;
    if (q.isEmpty()) return;
    // The form posts Bognummer, Laerer, Hold, kommentar and udind in this order.
    const frame::Fields& fields = m.request.method() == "GET" ? m.request.queryFields() : m.request.contentFields();
    const bool order = askedKind(fields).value_or(false);
    const std::string commentLine = fields.line(3);
    const std::string comment = commentLine.size() > 10 ? commentLine.substr(10) : std::string();
    p.footer.clear();
    if (commentLine != "kommentar=") p.footer = {"<br><H3>" + frame::htmlEscape(commentLine) + "</H3>"};
    p.caption = registerOrder(m, q, order, comment);
  };
  return producer.content(&m.request);
}

const frame::PageRegistration kRegistration({{"QueryTableProducerBestil", &QueryTableProducerBestil}}, {}, {});

}  // namespace
