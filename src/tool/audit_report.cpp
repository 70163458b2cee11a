// `webmuno audit`: reads the audit table (see src/data/audit_trail.cpp for how the pages
// write it) and prints it, filtered by day and teacher.
#include "tool/audit_report.h"

#include <sqlite3.h>

#include "data/db.h"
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

std::string columnText(sqlite3_stmt* st, int i) {
  const unsigned char* p = sqlite3_column_text(st, i);
  return p ? reinterpret_cast<const char*>(p) : "";
}

}  // namespace

int printAudit(const std::filesystem::path& dir, const std::string& since, const std::string& teacher,
               std::ostream& out) {
  const std::string from = since.empty() ? std::string() : isoDay(since);
  if (!since.empty() && from.empty())
    throw data::DbError("--since " + since + " is no date (yyyy-mm-dd or dd-mm-yyyy)");
  Depot depot = openDepot(dir, 10000);
  sqlite3* db = depot.handle();
  const std::string sql = std::string("SELECT tid, laerer, adresse, sti, handling, aendringer FROM ") +
                          data::kAuditTable + " WHERE tid >= ? ORDER BY nr";
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    throw data::DbError(std::string("the depot has no audit table (webmuno upgrade brings it): ") +
                        sqlite3_errmsg(db));
  sqlite3_bind_text(st, 1, from.c_str(), -1, SQLITE_TRANSIENT);
  const std::string wanted = data::upperDanish(teacher);
  int printed = 0, rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    const std::string who = columnText(st, 1);
    if (!wanted.empty() && data::upperDanish(who) != wanted) continue;
    const std::string address = columnText(st, 2);
    out << columnText(st, 0) << "  " << (who.empty() ? "-" : who) << "  " << (address.empty() ? "-" : address) << "  "
        << columnText(st, 3) << "  " << columnText(st, 4) << "\n";
    const std::string what = columnText(st, 5);
    size_t start = 0;
    while (start < what.size()) {
      size_t end = what.find('\n', start);
      if (end == std::string::npos) end = what.size();
      out << "    " << what.substr(start, end - start) << "\n";
      start = end + 1;
    }
    ++printed;
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) throw data::DbError(sqlite3_errmsg(db));
  return printed;
}

}  // namespace tool
