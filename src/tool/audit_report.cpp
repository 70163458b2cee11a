// `webmuno audit`: reads the audit table (see src/data/audit_trail.cpp for how the pages
// write it) and prints it, filtered by day and teacher.
#include "tool/audit_report.h"

#include <memory>
#include <optional>

#include "data/db.h"
#include "data/engine.h"
#include "data/location.h"
#include "data/error.h"
#include "tool/depot_file.h"

namespace tool {
namespace {

// "yyyy-mm-dd" of a day given as "yyyy-mm-dd" or "dd-mm-yyyy" (the store's own reading of
// a date); empty when the text is no date.
std::string isoDay(const std::string& text) {
  try {
    const std::string iso = data::valueForColumn(data::FieldKind::Date, text).s;
    return iso.size() == 10 ? iso : std::string();
  } catch (const data::DbError&) {
    return {};
  }
}

std::string columnText(const data::Value& v) {
  switch (v.kind) {
    case data::Value::Kind::Null: return {};
    case data::Value::Kind::Integer: return std::to_string(v.i);
    case data::Value::Kind::Float: return data::Field("", data::FieldKind::Float, v).asString();
    default: return v.s;
  }
}

}  // namespace

int printAudit(const std::filesystem::path& dir, const std::string& since, const std::string& teacher,
               std::ostream& out) {
  const std::string from = since.empty() ? std::string() : isoDay(since);
  if (!since.empty() && from.empty())
    throw data::DbError("--since " + since + " is no date (yyyy-mm-dd or dd-mm-yyyy)");
  // A folder's depot, or a database named by a connection string.
  std::optional<Depot> file;
  std::unique_ptr<data::Connection> db;
  if (data::isPostgresLocation(dir.string())) {
    db = data::openPostgres(dir.string());
  } else {
    file.emplace(openDepot(dir, 10000));
    db = data::borrowSqlite(file->handle());
  }
  const std::string sql = std::string("SELECT tid, laerer, adresse, sti, handling, aendringer FROM ") +
                          data::kAuditTable + " WHERE tid >= " + db->placeholder(1) + " ORDER BY nr";
  std::unique_ptr<data::EngineStatement> st;
  bool more = false;
  try {
    st = db->prepare(sql);
    st->bind({data::Value::text(from)});
    more = st->step();
  } catch (const data::DbError& e) {
    throw data::DbError(std::string("the depot has no audit table (webmuno upgrade brings it): ") + e.what());
  }
  const std::string wanted = data::upperDanish(teacher);
  int printed = 0;
  for (; more; more = st->step()) {
    const std::string who = columnText(st->column(1));
    if (!wanted.empty() && data::upperDanish(who) != wanted) continue;
    const std::string address = columnText(st->column(2));
    out << columnText(st->column(0)) << "  " << (who.empty() ? "-" : who) << "  " << (address.empty() ? "-" : address)
        << "  " << columnText(st->column(3)) << "  " << columnText(st->column(4)) << "\n";
    const std::string what = columnText(st->column(5));
    size_t start = 0;
    while (start < what.size()) {
      size_t end = what.find('\n', start);
      if (end == std::string::npos) end = what.size();
      out << "    " << what.substr(start, end - start) << "\n";
      start = end + 1;
    }
    ++printed;
  }
  return printed;
}

}  // namespace tool
