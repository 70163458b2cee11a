// Creation of a depot file and the prepared-statement row writer of the admin tool.
#include "tool/depot_file.h"

#include <system_error>

#include "data/error.h"
#include "data/schema.h"

namespace tool {
namespace fs = std::filesystem;

Depot::~Depot() { close(); }

void Depot::close() {
  // Clearing the handle after closing makes a second close, or the destructor after close, do
  // nothing; a moved-from Depot likewise holds null and closes nothing.
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void Depot::execute(const std::string& sql) {
  char* message = nullptr;
  // SQLite's own message is preferred; when it gave none, the connection's last error stands in.
  // The message is freed before the throw so it never leaks.
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return;
  std::string text = message ? message : sqlite3_errmsg(db_);
  sqlite3_free(message);
  throw data::DbError(text);
}

Depot createDepot(const fs::path& dir, bool force) {
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) throw data::DbError("cannot create " + dir.string() + ": " + error.message());

  const fs::path file = dir / kDepotFileName;
  if (fs::exists(file)) {
    if (!force) throw DepotExists(file.string() + " exists already; use --force to replace it");
    // The journal files belong to the old depot and must go with it.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
      fs::remove(file.string() + suffix, error);
      if (error)
        throw data::DbError("cannot remove " + file.string() + suffix + ": " + error.message());
    }
  }

  return createDepotFile(file);
}

Depot createDepotFile(const fs::path& file) {
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  // The handle is wrapped before rc is checked: SQLite can hand back a connection even when
  // opening fails, and the Depot closes it as the exception unwinds.
  Depot depot(raw);
  if (rc != SQLITE_OK)
    throw data::DbError("cannot open " + file.string() + ": " +
                        (raw ? sqlite3_errmsg(raw) : "out of memory"));
  sqlite3_busy_timeout(raw, 5000);
  // WAL is set before the schema is made, so the new tables are written under that journal mode
  // from the start.
  depot.execute("PRAGMA journal_mode=WAL");
  data::createSchema(raw);
  return depot;
}

Depot openDepot(const fs::path& dir, int busyMs) {
  const fs::path file = dir / kDepotFileName;
  if (!fs::exists(file)) throw data::DbError(file.string() + " does not exist");
  sqlite3* raw = nullptr;
  // Without SQLITE_OPEN_CREATE a vanished file cannot be recreated empty. The exists check above
  // gives the plainer message.
  const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
  Depot depot(raw);
  if (rc != SQLITE_OK)
    throw data::DbError("cannot open " + file.string() + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"));
  sqlite3_busy_timeout(raw, busyMs);
  return depot;
}

void Value::bind(sqlite3_stmt* statement, int position) const {
  switch (kind_) {
    case Kind::kNull:
      sqlite3_bind_null(statement, position);
      return;
    case Kind::kInteger:
      sqlite3_bind_int64(statement, position, integer_);
      return;
    case Kind::kReal:
      sqlite3_bind_double(statement, position, real_);
      return;
    case Kind::kText:
      // SQLITE_TRANSIENT has SQLite copy the text. The blob is bound static, so its bytes must
      // outlive the step that insert runs right after binding.
      sqlite3_bind_text(statement, position, text_.data(), static_cast<int>(text_.size()),
                        SQLITE_TRANSIENT);
      return;
    case Kind::kBlob:
      sqlite3_bind_blob(statement, position, blob_->data(), static_cast<int>(blob_->size()),
                        SQLITE_STATIC);
      return;
  }
}

RowWriter::RowWriter(sqlite3* db, std::string_view table,
                     std::initializer_list<std::string_view> columns)
    : db_(db), columnCount_(columns.size()), table_(table) {
  // Names are double-quoted and joined with commas. For table t and columns {a, b} the statement
  // is INSERT INTO "t" ("a", "b") VALUES (?, ?).
  std::string names, marks;
  for (std::string_view column : columns) {
    if (!names.empty()) {
      names += ", ";
      marks += ", ";
    }
    names += '"';
    names += column;
    names += '"';
    marks += '?';
  }
  const std::string sql = "INSERT INTO \"" + table_ + "\" (" + names + ") VALUES (" + marks + ")";
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement_, nullptr) != SQLITE_OK)
    throw data::DbError("cannot prepare " + sql + ": " + sqlite3_errmsg(db_));
}

RowWriter::~RowWriter() { sqlite3_finalize(statement_); }

void RowWriter::insert(std::initializer_list<Value> values) {
  if (values.size() != columnCount_) throw data::DbError("wrong number of values for " + table_);
  // SQLite numbers parameters from 1, in the order of the constructor's column list.
  int position = 1;
  for (const Value& value : values) value.bind(statement_, position++);
  const int rc = sqlite3_step(statement_);
  // The statement is reset and unbound before any throw, so the next insert starts clean whether
  // or not this one failed.
  sqlite3_reset(statement_);
  sqlite3_clear_bindings(statement_);
  if (rc != SQLITE_DONE)
    throw data::DbError("cannot write to " + table_ + ": " + sqlite3_errmsg(db_));
}

}  // namespace tool
