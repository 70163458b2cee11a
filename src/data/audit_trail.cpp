// Who changed what in the depot. SQLite tells us every row a write is about to change
// (its pre-update hook: table, row, old and new values); the session collects them while
// the write runs and, just before the write commits, appends one row describing them to
// the audit table in the same transaction. The hook itself never writes. Secrets (a
// teacher's code, the school code, the depot's password) are named as changed, never
// shown. Events without a row change (a refused attempt, a message sent) are rows too.
// On PostgreSQL the depot's row trigger wm_audit_row (sql_functions_postgres.cpp) does
// the hook's part: it notes each row changed, with its values in column order, in two
// scratch tables of the session, which become the same RowChanges before the commit.
// Debian's libsqlite3 (shared and static) is built with the pre-update hook; the define
// makes its declarations visible. A library without it fails the link, not a request.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <utility>
#include <vector>

#include "data/db.h"
#include "data/engine.h"

namespace data {

std::string localTimestamp() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char buf[24];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// One row change as the hook (or the trigger) saw it.
struct RowChange {
  enum class Op { Insert, Update, Delete } op = Op::Insert;
  std::string table;
  int64_t rowid = -1;  // SQLite's rowid; -1 where the engine has none (PostgreSQL)
  std::vector<Value> before, after;
};

// An event held until the transaction in progress has ended.
struct HeldEvent {
  std::string kind, teacher, what;
};

struct Session::ChangeLog {
  std::vector<RowChange> changes;
  std::vector<HeldEvent> held;
  bool hooked = false;
};

namespace {

Value valueOf(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: return Value::integer(sqlite3_value_int64(v));
    case SQLITE_FLOAT: return Value::real(sqlite3_value_double(v));
    case SQLITE_TEXT:
      return Value::text(std::string(reinterpret_cast<const char*>(sqlite3_value_text(v)), sqlite3_value_bytes(v)));
    case SQLITE_BLOB: {
      const void* p = sqlite3_value_blob(v);
      return Value::blob(std::string(p ? static_cast<const char*>(p) : "", sqlite3_value_bytes(v)));
    }
    default: return Value::null();
  }
}

// Tables whose changes are the store's own bookkeeping, not the school's data.
bool isBookkeeping(const char* table) {
  return std::strcmp(table, kAuditTable) == 0 || std::strncmp(table, "wm_", 3) == 0 ||
         std::strncmp(table, "sqlite_", 7) == 0;
}

void onRowChange(void* context, sqlite3* db, int op, const char* schema, const char* table, sqlite3_int64 oldKey,
                 sqlite3_int64 newKey) {
  // The request's scratch tables (temp) and the store's bookkeeping are not the depot's data.
  if (std::strcmp(schema, "main") != 0 || isBookkeeping(table)) return;
  auto* log = static_cast<Session::ChangeLog*>(context);
  RowChange change;
  change.op = op == SQLITE_INSERT ? RowChange::Op::Insert : op == SQLITE_DELETE ? RowChange::Op::Delete
                                                                                : RowChange::Op::Update;
  change.table = table;
  change.rowid = op == SQLITE_INSERT ? newKey : oldKey;
  const int n = sqlite3_preupdate_count(db);
  for (int i = 0; i < n; ++i) {
    sqlite3_value* v = nullptr;
    if (op != SQLITE_INSERT && sqlite3_preupdate_old(db, i, &v) == SQLITE_OK && v)
      change.before.push_back(valueOf(v));
    v = nullptr;
    if (op != SQLITE_DELETE && sqlite3_preupdate_new(db, i, &v) == SQLITE_OK && v)
      change.after.push_back(valueOf(v));
  }
  log->changes.push_back(std::move(change));
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// Columns that hold a secret: the audit row says they changed, never what they hold.
bool isSecretColumn(const std::string& table, const std::string& column) {
  static const std::pair<const char*, const char*> kSecrets[] = {
      {"lptabel", "kode"},          // a teacher's code
      {"lptabel", "cpr"},           // a teacher's civil registration number
      {"webparam", "lectiokode"},   // the school-system code
      {"webparam", "websmtpuser"},  // the depot's password for its fetch
      {"ftp", "lms_sign"},          // the Ludus signature
  };
  const std::string t = lower(table), c = lower(column);
  for (const auto& [st, sc] : kSecrets)
    if (t == st && c == sc) return true;
  // Secrets added later follow the naming: a password, a secret, a signing key.
  return c.find("passw") != std::string::npos || c.find("secret") != std::string::npos ||
         c.find("hemmelig") != std::string::npos || c.find("noegle") != std::string::npos;
}

// A value as one line of text: NULL, numbers as they are, text quoted with '' for a
// quote and every control character as \n, \r, \t or \xHH, so that no value can break
// the line it stands on.
std::string describeValue(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Null: return "NULL";
    case Value::Kind::Integer: return std::to_string(v.i);
    case Value::Kind::Float: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.15g", v.d);
      return buf;
    }
    case Value::Kind::Blob: return "<" + std::to_string(v.s.size()) + " bytes>";
    case Value::Kind::Text: break;
  }
  std::string out = "'";
  for (unsigned char c : v.s) {
    if (c == '\'') out += "''";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out + "'";
}

bool sameValue(const Value& a, const Value& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Value::Kind::Null: return true;
    case Value::Kind::Integer: return a.i == b.i;
    case Value::Kind::Float: return a.d == b.d || (std::isnan(a.d) && std::isnan(b.d));
    default: return a.s == b.s;
  }
}

std::string columnName(const std::vector<std::string>& names, size_t i) {
  return i < names.size() ? names[i] : "kolonne" + std::to_string(i + 1);
}

// "name=value, ..." of the columns that hold a value.
std::string describeRow(const std::string& table, const std::vector<std::string>& names, const std::vector<Value>& row) {
  std::string out;
  for (size_t i = 0; i < row.size(); ++i) {
    if (row[i].isNull()) continue;
    const std::string name = columnName(names, i);
    if (!out.empty()) out += ", ";
    out += name + "=" + (isSecretColumn(table, name) ? std::string("***") : describeValue(row[i]));
  }
  return out;
}

// One line per row changed:
//   ny hold2win #12: holdnr='1a', bognummer=101, ...
//   rettet hold2win #12 (holdnr='1a', bognummer=101): hjemkaldt 0 -> 1, hjemdato NULL -> '2026-12-13'
//   slettet webbestil_elev #40: laerer='KHJ', hold='1a', ...
// An update names the row by its first two columns (the depot's tables lead with their key).
std::string describeChange(const RowChange& c, const std::vector<std::string>& names) {
  const std::string where = c.rowid >= 0 ? c.table + " #" + std::to_string(c.rowid) : c.table;
  if (c.op == RowChange::Op::Insert) return "ny " + where + ": " + describeRow(c.table, names, c.after);
  if (c.op == RowChange::Op::Delete) return "slettet " + where + ": " + describeRow(c.table, names, c.before);
  std::string key;
  for (size_t i = 0; i < c.before.size() && i < 2; ++i) {
    const std::string name = columnName(names, i);
    if (!key.empty()) key += ", ";
    key += name + "=" + (isSecretColumn(c.table, name) ? std::string("***") : describeValue(c.before[i]));
  }
  std::string what;
  for (size_t i = 0; i < c.before.size() && i < c.after.size(); ++i) {
    if (sameValue(c.before[i], c.after[i])) continue;
    const std::string name = columnName(names, i);
    if (!what.empty()) what += ", ";
    if (isSecretColumn(c.table, name))
      what += name + " ændret";
    else
      what += name + " " + describeValue(c.before[i]) + " -> " + describeValue(c.after[i]);
  }
  if (what.empty()) what = "uændret";
  return "rettet " + where + " (" + key + "): " + what;
}

// One line of the actor's texts: control characters become blanks.
std::string oneLine(std::string s) {
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return s;
}

void insertAuditRow(Connection& db, const AuditActor& actor, const std::string& teacher, const std::string& kind,
                    const std::string& what) {
  std::string sql = std::string("INSERT INTO ") + kAuditTable + " (tid, laerer, adresse, sti, handling, aendringer) VALUES (";
  for (int i = 1; i <= 6; ++i) sql += (i > 1 ? ", " : "") + db.placeholder(i);
  sql += ")";
  const std::vector<Value> texts = {Value::text(localTimestamp()), Value::text(oneLine(teacher)),
                                    Value::text(oneLine(actor.address)), Value::text(oneLine(actor.path)),
                                    Value::text(kind), Value::text(what)};
  // The page may still ask SQLite for the row it appended last; the audit row is not it.
  sqlite3* sqlite = db.engine() == Engine::Sqlite ? db.sqliteHandle() : nullptr;
  const sqlite3_int64 pagesLastRow = sqlite ? sqlite3_last_insert_rowid(sqlite) : 0;
  try {
    std::unique_ptr<EngineStatement> st = db.prepare(sql);
    st->bind(texts);
    st->step();
  } catch (const DbError& error) {
    if (sqlite) sqlite3_set_last_insert_rowid(sqlite, pagesLastRow);
    throw DbError(std::string("Kan ikke skrive i loggen over ændringer: ") + error.what());
  }
  if (sqlite) sqlite3_set_last_insert_rowid(sqlite, pagesLastRow);
}

// The rows PostgreSQL's trigger noted since the last audit row, oldest first; the notes
// are cleared. Values come as text and take the kind of their column.
std::vector<RowChange> takeNotedChanges(Session& session) {
  Connection& db = session.store();
  std::vector<RowChange> changes;
  std::unique_ptr<EngineStatement> st = db.prepare(
      "SELECT c.nr, c.op, c.tabel, v.side, v.val FROM pg_temp.wm_row_changes c "
      "LEFT JOIN pg_temp.wm_row_values v ON v.nr = c.nr ORDER BY c.nr, v.side, v.pos");
  int64_t current = -1;
  while (st->step()) {
    const int64_t nr = st->column(0).i;
    if (nr != current) {
      current = nr;
      RowChange change;
      const std::string op = st->column(1).s;
      change.op = op == "INSERT" ? RowChange::Op::Insert : op == "DELETE" ? RowChange::Op::Delete : RowChange::Op::Update;
      change.table = st->column(2).s;
      changes.push_back(std::move(change));
    }
    const Value side = st->column(3);
    if (side.isNull()) continue;
    RowChange& change = changes.back();
    std::vector<Value>& values = side.s == "o" ? change.before : change.after;
    const std::vector<Session::ColumnInfo>& columns = session.columnsOf(change.table);
    const size_t i = values.size();
    const FieldKind kind = i < columns.size() ? fieldKindOfDeclType(columns[i].type) : FieldKind::Text;
    Value v = st->column(4);
    if (!v.isNull()) {
      if (kind == FieldKind::Integer || kind == FieldKind::Boolean)
        v = Value::integer(std::strtoll(v.s.c_str(), nullptr, 10));
      else if (kind == FieldKind::Float)
        v = Value::real(std::strtod(v.s.c_str(), nullptr));
      else if (kind == FieldKind::Blob)  // "\x4142": two hex digits a byte
        v = Value::blob(std::string(v.s.size() > 2 ? (v.s.size() - 2) / 2 : 0, '\0'));
    }
    values.push_back(std::move(v));
  }
  db.exec("DELETE FROM pg_temp.wm_row_values; DELETE FROM pg_temp.wm_row_changes", "Kan ikke gemme");
  return changes;
}

}  // namespace

Session::Session() = default;
Session::~Session() { close(); }

void Session::dropChangeLog() { changes_.reset(); }

void Session::endRequest() {
  auditActor = AuditActor{};
  onSchemaUpgrade = nullptr;
  textOrder_.clear();
  if (!conn_ || !used_) {
    // A request that never asked for the connection changed nothing on it.
    changes_.reset();
    return;
  }
  used_ = false;
  try {
    // A request that ended inside a transaction (it failed half way) leaves nothing.
    if (conn_->inTransaction()) {
      conn_->rollback();
      discardChanges();
    }
    // Refusals held for a transaction that never ended are kept, as they would have been.
    if (changes_ && !changes_->held.empty()) writeHeldEvents();
    if (conn_->engine() == Engine::Postgres) {
      // The request's scratch tables (the audit trail's notes among them) go, and with
      // them what the statements prepared on them planned; the columns read are read
      // anew, as a scratch table of the next request may have others.
      conn_->exec("DISCARD TEMP", "");
      columnCache_.clear();
      if (idleStatements_.size() > 256) idleStatements_.clear();
      changes_.reset();
      checkBeforeUse_ = true;
      return;
    }
    sqlite3* db_ = conn_->sqliteHandle();
    sqlite3_preupdate_hook(db_, nullptr, nullptr);
    changes_.reset();
    // The request's scratch tables and anything else it made in the temp schema, and any
    // database it attached.
    std::vector<std::pair<std::string, std::string>> temp;
    int databases = 0;
    {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db_, "SELECT type, name FROM temp.sqlite_master WHERE type IN ('table','view')", -1,
                             &st, nullptr) != SQLITE_OK)
        throw DbError("temp");
      while (sqlite3_step(st) == SQLITE_ROW)
        temp.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                          reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
      sqlite3_finalize(st);
      if (sqlite3_prepare_v2(db_, "PRAGMA database_list", -1, &st, nullptr) != SQLITE_OK) throw DbError("list");
      while (sqlite3_step(st) == SQLITE_ROW) ++databases;
      sqlite3_finalize(st);
    }
    if (databases > 2) throw DbError("attached");
    // Statements composed with a request's values are seldom asked for again: the idle
    // ones are let go when they pile up, so memory stays flat over any number of requests.
    // They go before a scratch table is dropped, which then finds none of them using it.
    if (!temp.empty() || idleStatements_.size() > 256) idleStatements_.clear();
    for (const auto& [type, name] : temp) {
      std::string quoted = "\"";
      for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
      quoted += '"';
      const std::string drop = "DROP " + std::string(type == "view" ? "VIEW" : "TABLE") + " IF EXISTS temp." + quoted;
      if (sqlite3_exec(db_, drop.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) throw DbError("drop");
    }
    checkBeforeUse_ = true;
  } catch (const std::exception&) {
    close();
  }
}

void Session::trackChanges() {
  if (!changes_) changes_ = std::make_unique<ChangeLog>();
  if (changes_->hooked) return;
  Connection& db = store();
  if (db.engine() == Engine::Sqlite) {
    sqlite3_preupdate_hook(db.sqliteHandle(), onRowChange, changes_.get());
  } else {
    // The trigger's notes go to scratch tables of this session, and only this session's
    // writes are noted.
    db.exec("CREATE TEMP TABLE IF NOT EXISTS wm_row_changes (nr bigserial PRIMARY KEY, op text, tabel text); "
            "CREATE TEMP TABLE IF NOT EXISTS wm_row_values (nr bigint, side text, pos bigint, val text); "
            "SELECT set_config('wm.audit', 'on', false)",
            "Kan ikke starte loggen over ændringer");
  }
  changes_->hooked = true;
}

void Session::writeAuditRow() {
  if (!changes_) return;
  Connection& db = store();
  if (db.engine() == Engine::Postgres && changes_->hooked) changes_->changes = takeNotedChanges(*this);
  if (changes_->changes.empty()) return;
  std::map<std::string, std::vector<std::string>> columns;
  std::string what;
  for (const RowChange& c : changes_->changes) {
    auto it = columns.find(c.table);
    if (it == columns.end()) {
      std::vector<std::string> names;
      for (const ColumnInfo& column : columnsOf(c.table)) names.push_back(column.name);
      it = columns.emplace(c.table, std::move(names)).first;
    }
    if (!what.empty()) what += '\n';
    what += describeChange(c, it->second);
  }
  changes_->changes.clear();
  insertAuditRow(db, auditActor, auditActor.teacher, "skrevet", what);
}

size_t Session::changeMark() const { return changes_ ? changes_->changes.size() : 0; }

void Session::dropChangesAfter(size_t mark) {
  // On PostgreSQL the failed statement's notes went with its savepoint.
  if (changes_ && changes_->changes.size() > mark) changes_->changes.resize(mark);
}

void Session::discardChanges() {
  if (!changes_) return;
  changes_->changes.clear();
  // On PostgreSQL the notes of a rolled-back transaction are gone with it; notes of a
  // write that ran outside one are dropped here.
  if (conn_ && changes_->hooked && conn_->engine() == Engine::Postgres && !conn_->inTransaction()) {
    try {
      conn_->exec("DELETE FROM pg_temp.wm_row_values; DELETE FROM pg_temp.wm_row_changes", "");
    } catch (const DbError&) {
    }
  }
}

void Session::writeHeldEvents() {
  if (!changes_ || changes_->held.empty() || !conn_ || conn_->inTransaction()) return;
  std::vector<HeldEvent> held = std::move(changes_->held);
  changes_->held.clear();
  conn_->beginWrite();
  try {
    for (const HeldEvent& e : held) insertAuditRow(*conn_, auditActor, e.teacher, e.kind, e.what);
    conn_->commit();
  } catch (...) {
    conn_->rollback();
    throw;
  }
}

void Session::recordAuditEvent(const std::string& kind, const std::string& teacher, const std::string& what) {
  if (!changes_) changes_ = std::make_unique<ChangeLog>();
  changes_->held.push_back({kind, teacher, what});
  store();
  writeHeldEvents();
}

}  // namespace data
