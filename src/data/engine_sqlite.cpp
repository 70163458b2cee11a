// The SQLite engine of the store (engine.h): one depot file, DIR/depot.sqlite, shared by
// many CGI processes through WAL mode and a busy timeout; BEGIN IMMEDIATE makes a writing
// transaction the depot's only writer.
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "data/dialect.h"
#include "data/engine.h"
#include "data/location.h"
#include "data/sql_functions.h"

namespace data {
namespace {

[[noreturn]] void fail(sqlite3* db, const std::string& what) {
  std::string msg = what;
  if (db) msg += ": " + std::string(sqlite3_errmsg(db));
  throw DbError(msg);
}

Value readValue(sqlite3_stmt* st, int i) {
  switch (sqlite3_column_type(st, i)) {
    case SQLITE_INTEGER:
      return Value::integer(sqlite3_column_int64(st, i));
    case SQLITE_FLOAT:
      return Value::real(sqlite3_column_double(st, i));
    case SQLITE_TEXT: {
      const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
      return Value::text(std::string(p, sqlite3_column_bytes(st, i)));
    }
    case SQLITE_BLOB: {
      const char* p = static_cast<const char*>(sqlite3_column_blob(st, i));
      return Value::blob(std::string(p ? p : "", sqlite3_column_bytes(st, i)));
    }
    default:
      return Value::null();
  }
}

void bindValue(sqlite3* db, sqlite3_stmt* st, int i, const Value& v) {
  int rc = SQLITE_OK;
  switch (v.kind) {
    case Value::Kind::Null: rc = sqlite3_bind_null(st, i); break;
    case Value::Kind::Integer: rc = sqlite3_bind_int64(st, i, v.i); break;
    case Value::Kind::Float: rc = sqlite3_bind_double(st, i, v.d); break;
    case Value::Kind::Text: rc = sqlite3_bind_text(st, i, v.s.data(), int(v.s.size()), SQLITE_TRANSIENT); break;
    case Value::Kind::Blob: rc = sqlite3_bind_blob(st, i, v.s.data(), int(v.s.size()), SQLITE_TRANSIENT); break;
  }
  if (rc != SQLITE_OK) fail(db, "Kan ikke sætte parameter");
}

class SqliteStatement : public EngineStatement {
 public:
  SqliteStatement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), int(sql.size()), &st_, nullptr) != SQLITE_OK) {
      sqlite3_finalize(st_);
      st_ = nullptr;
      fail(db, "Fejl i SQL");
    }
  }
  ~SqliteStatement() override { sqlite3_finalize(st_); }

  void bind(const std::vector<Value>& values) override {
    for (size_t i = 0; i < values.size(); ++i) bindValue(db_, st_, int(i + 1), values[i]);
  }
  bool step() override {
    int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // A row the table refuses (a key twice, a value of the wrong kind) is the row's
    // problem; anything else (busy, disk full) is the depot's.
    const int code = sqlite3_errcode(db_) & 0xFF;
    if (code == SQLITE_CONSTRAINT || code == SQLITE_MISMATCH)
      throw RowProblem("Fejl ved udførelse af SQL: " + std::string(sqlite3_errmsg(db_)));
    fail(db_, "Fejl ved udførelse af SQL");
  }
  int columnCount() override { return sqlite3_column_count(st_); }
  std::string columnName(int i) override { return sqlite3_column_name(st_, i); }
  FieldKind columnKind(int i) override {
    const char* decl = sqlite3_column_decltype(st_, i);
    return decl ? fieldKindOfDeclType(decl) : FieldKind::Unknown;
  }
  Value column(int i) override { return readValue(st_, i); }
  void readColumn(int i, Value& into) override {
    // `into` may hold the value of an earlier row: its text's room is kept for this one.
    // The column is read through its value once (the column calls would each look it up
    // again).
    into.i = 0;
    into.d = 0;
    into.s.clear();
    sqlite3_value* v = sqlite3_column_value(st_, i);
    switch (sqlite3_value_type(v)) {
      case SQLITE_INTEGER:
        into.kind = Value::Kind::Integer;
        into.i = sqlite3_value_int64(v);
        return;
      case SQLITE_FLOAT:
        into.kind = Value::Kind::Float;
        into.d = sqlite3_value_double(v);
        return;
      case SQLITE_TEXT: {
        const char* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
        into.kind = Value::Kind::Text;
        into.s.assign(p, size_t(sqlite3_value_bytes(v)));
        return;
      }
      case SQLITE_BLOB: {
        const char* p = static_cast<const char*>(sqlite3_value_blob(v));
        into.kind = Value::Kind::Blob;
        const int n = sqlite3_value_bytes(v);
        if (p) into.s.assign(p, size_t(n));
        return;
      }
      default:
        into.kind = Value::Kind::Null;
    }
  }
  bool readOnly() override { return sqlite3_stmt_readonly(st_) != 0; }
  void reset() override {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

class SqliteConnection : public Connection {
 public:
  SqliteConnection(sqlite3* db, bool owned) : db_(db), owned_(owned) {}
  ~SqliteConnection() override {
    columnsStatement_.reset();
    if (owned_) sqlite3_close_v2(db_);
  }
  Engine engine() const override { return Engine::Sqlite; }
  std::unique_ptr<EngineStatement> prepare(const std::string& sql) override {
    return std::make_unique<SqliteStatement>(db_, sql);
  }
  void exec(const std::string& sql, const std::string& what) override {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return;
    const std::string text = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw DbError(what.empty() ? text : what + ": " + text);
  }
  bool inTransaction() override { return !sqlite3_get_autocommit(db_); }
  void beginWrite() override { exec("BEGIN IMMEDIATE", "Kan ikke starte transaktion"); }
  void beginDeferred() override { exec("BEGIN", "Kan ikke starte transaktion"); }
  void commit() override { exec("COMMIT", "Kan ikke gemme"); }
  void rollback() override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }
  std::vector<ColumnInfo> columnsOf(const std::string& table) override {
    std::vector<ColumnInfo> out;
    // A table's columns as a statement reading them names them, with their declared types,
    // in the depot and then among the connection's scratch tables: SQLite has them in
    // memory, and preparing that statement costs less than stepping the table_info pragma
    // through every column. Views (which that check does not find) are read by the pragma.
    for (const char* schema : {"main", "temp"}) {
      if (sqlite3_table_column_metadata(db_, schema, table.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr) != SQLITE_OK)
        continue;
      std::string sql = std::string("SELECT * FROM ") + schema + ".\"";
      for (char c : table) sql += c == '"' ? std::string("\"\"") : std::string(1, c);
      sql += '"';
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db_, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        sqlite3_finalize(st);
        out.clear();
        break;
      }
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const char* type = sqlite3_column_decltype(st, i);
        out.push_back({sqlite3_column_name(st, i), type ? type : ""});
      }
      sqlite3_finalize(st);
    }
    if (!out.empty()) return out;
    // Prepared once per connection of its own (a page asks for the columns of several
    // tables); a borrowed handle keeps no statement its owner might close it under.
    static constexpr const char* kColumns =
        "SELECT name, type FROM pragma_table_info(?1, 'main') UNION ALL "
        "SELECT name, type FROM pragma_table_info(?1, 'temp')";
    std::unique_ptr<SqliteStatement> once;
    if (!owned_) once = std::make_unique<SqliteStatement>(db_, kColumns);
    else if (!columnsStatement_) columnsStatement_ = std::make_unique<SqliteStatement>(db_, kColumns);
    SqliteStatement& st = owned_ ? *columnsStatement_ : *once;
    st.reset();
    st.bind({Value::text(table)});
    while (st.step()) out.push_back({st.column(0).s, st.column(1).s});
    st.reset();
    return out;
  }
  ColumnPresence columnPresence(const std::string& table, const std::string& column) override {
    Catalog::Probed probed = probeSqliteColumn(db_, table, column);
    return {ColumnPresence::State(probed.state), std::move(probed.type)};
  }
  std::vector<std::string> tableNames() override {
    std::vector<std::string> out;
    SqliteStatement st(db_, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                            "ESCAPE '\\' ORDER BY name");
    while (st.step()) out.push_back(st.column(0).s);
    return out;
  }
  std::string placeholder(int) const override { return "?"; }
  const char* rowKey() const override { return "rowid"; }
  sqlite3* sqliteHandle() override { return db_; }
  long long writeStamp() override { return sqlite3_total_changes64(db_); }

 private:
  sqlite3* db_;
  bool owned_;
  std::unique_ptr<SqliteStatement> columnsStatement_;
};

// SQLite's memory in a process that answers one request and exits. Every table, index
// and trigger of the depot is parsed into thousands of small pieces on each request and
// freed again when the connection closes; the C library's allocator spent a fifth of a
// cheap page's work on them. Here a small piece (up to kSmall bytes) is cut from a large
// block in turn, and a freed one waits in a list of its size for the next piece of that
// size, so that the process touches no more memory than before (every page it touches
// costs a page fault). Larger pieces (page buffers, long texts, sorting) and every piece
// once the blocks hold kPoolLimit come from the C library as before, so a long page cannot
// grow without bound. The process returns the blocks when it ends.
namespace pool {

constexpr size_t kBlock = size_t(1) << 20;
constexpr size_t kPoolLimit = size_t(64) << 20;
constexpr size_t kSmall = 4096;
// Each piece has 8 bytes in front: its size, with the lowest bit set for a piece of the
// C library's. Sizes are multiples of 8, which keeps every piece 8-byte aligned.
constexpr uint64_t kFromLibrary = 1;

char* next = nullptr;
char* end = nullptr;
size_t taken = 0;
// The freed small pieces, one list per multiple of 8.
void* freed[kSmall / 8 + 1] = {};

size_t roundUp(size_t n) { return (n + 7) & ~size_t(7); }
uint64_t& header(void* p) { return *reinterpret_cast<uint64_t*>(static_cast<char*>(p) - 8); }
size_t sizeOf(void* p) { return size_t(header(p) & ~kFromLibrary); }
void*& link(void* p) { return *static_cast<void**>(p); }

void* fromLibrary(size_t size) {
  char* raw = static_cast<char*>(std::malloc(size + 8));
  if (!raw) return nullptr;
  *reinterpret_cast<uint64_t*>(raw) = uint64_t(size) | kFromLibrary;
  return raw + 8;
}

void* allocate(int n) {
  const size_t size = roundUp(size_t(n > 0 ? n : 1));
  if (size > kSmall) return fromLibrary(size);
  if (void*& list = freed[size / 8]) {
    void* p = list;
    list = link(p);
    return p;
  }
  if (size_t(end - next) < size + 8) {
    if (taken >= kPoolLimit) return fromLibrary(size);
    char* block = static_cast<char*>(std::malloc(kBlock));
    if (!block) return fromLibrary(size);
    taken += kBlock;
    next = block;
    end = block + kBlock;
  }
  *reinterpret_cast<uint64_t*>(next) = size;
  void* p = next + 8;
  next += size + 8;
  return p;
}

void release(void* p) {
  if (!p) return;
  if (header(p) & kFromLibrary) return std::free(static_cast<char*>(p) - 8);
  void*& list = freed[sizeOf(p) / 8];
  link(p) = list;
  list = p;
}

void* resize(void* p, int n) {
  const size_t old = sizeOf(p);
  if (size_t(n) <= old) return p;
  void* q = allocate(n);
  if (!q) return nullptr;
  std::memcpy(q, p, old);
  release(p);
  return q;
}

int sizeOfPiece(void* p) { return p ? int(sizeOf(p)) : 0; }
int roundedSize(int n) { return int(roundUp(size_t(n))); }
int start(void*) { return SQLITE_OK; }
void stop(void*) {}

}  // namespace pool

}  // namespace

sqlite3* Connection::sqliteHandle() { throw DbError("Denne funktion kræver et SQLite-depot"); }

std::unique_ptr<Connection> borrowSqlite(sqlite3* db) { return std::make_unique<SqliteConnection>(db, false); }

namespace {

// How long a statement waits for another request's write to end before the page's error.
constexpr int kBusyMilliseconds = 10000;

// Every request opens the depot afresh, and a connection that finds itself alone with the
// depot rebuilds the log's index by reading the whole write-ahead log again: about 5,000
// instructions for every page the log holds, on every request, until a checkpoint. So each
// commit folds its pages back into the depot and empties the log at once. A reader still
// on an older state keeps the log as it is, and the next commit folds it instead: nobody
// waits for a checkpoint, and nothing is lost by one that cannot finish.
int foldLogAfterCommit(void*, sqlite3* db, const char* schema, int pages) {
  if (pages > 0) {
    sqlite3_busy_timeout(db, 0);
    sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_busy_timeout(db, kBusyMilliseconds);
  }
  return SQLITE_OK;
}

}  // namespace

std::unique_ptr<Connection> openSqliteFile(const std::string& file, bool create) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (create ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(file.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    // The message reaches the page: it names no file path of the server.
    std::string msg = "Kan ikke åbne databasen";
    if (db) msg += ": " + std::string(sqlite3_errmsg(db));
    sqlite3_close(db);
    throw DbError(msg);
  }
  auto connection = std::make_unique<SqliteConnection>(db, true);
  sqlite3_busy_timeout(db, kBusyMilliseconds);
  // The write-ahead log and its index stay beside the depot between requests, and closing
  // leaves checkpoints to the commits: a request that only reads does not make, fold back
  // and remove the log each time it opens and closes the depot.
  int persist = 1;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
  sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  sqlite3_wal_hook(db, foldLogAfterCommit, nullptr);
  sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  registerDialectFunctions(db);
  return connection;
}

void configureSqliteProcess(bool oneRequest) {
  sqlite3_config(SQLITE_CONFIG_SINGLETHREAD);
  sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  if (oneRequest) {
    static const sqlite3_mem_methods methods = {pool::allocate, pool::release, pool::resize, pool::sizeOfPiece,
                                                pool::roundedSize, pool::start, pool::stop, nullptr};
    sqlite3_config(SQLITE_CONFIG_MALLOC, &methods);
  }
}

std::unique_ptr<Connection> openDepotConnection(const std::string& location, const std::string& directory) {
  if (isPostgresLocation(location)) return openPostgres(location);
  if (directory.empty()) throw DbError("Databasen '" + location + "' findes ikke");
  std::string file = directory;
  if (file.back() != '/') file += '/';
  file += "depot.sqlite";
  return openSqliteFile(file, false);
}

}  // namespace data
