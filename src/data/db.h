// The depot store as the pages see it: a session per request, queries in the legacy SQL
// dialect with named parameters, table cursors with locate/edit/append/post/delete, and
// fields read as text, numbers, dates or booleans. Underneath is one of two engines
// (engine.h): one SQLite file, depot.sqlite, in the depot's table directory, shared by
// many CGI processes (WAL mode, busy timeout, explicit transactions for writes that
// belong together); or a PostgreSQL database named by a connection string.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "data/error.h"

struct sqlite3;
struct sqlite3_stmt;

namespace data {

struct SchemaUpgrade;
class Connection;
class EngineStatement;

// The two engines a depot can be in.
enum class Engine { Sqlite, Postgres };

// How a column's values are stored and shown; taken from the declared column type.
enum class FieldKind { Text, Integer, Float, Date, DateTime, Boolean, Blob, Unknown };

FieldKind fieldKindOfDeclType(std::string_view declType);

// One stored value, as SQLite holds it.
struct Value {
  enum class Kind { Null, Integer, Float, Text, Blob } kind = Kind::Null;
  int64_t i = 0;
  double d = 0;
  std::string s;  // text (UTF-8) or blob bytes

  static Value null() { return {}; }
  static Value integer(int64_t v) { Value x; x.kind = Kind::Integer; x.i = v; return x; }
  static Value real(double v) { Value x; x.kind = Kind::Float; x.d = v; return x; }
  static Value text(std::string v) { Value x; x.kind = Kind::Text; x.s = std::move(v); return x; }
  static Value blob(std::string v) { Value x; x.kind = Kind::Blob; x.s = std::move(v); return x; }
  bool isNull() const { return kind == Kind::Null; }
};

// Converts a value given as text (as forms and pages hand them over) into the stored
// form of a column: "dd-mm-yyyy" dates become ISO, "True"/"False" become 1/0, numbers
// are parsed, empty text becomes NULL. Throws DbError for a number that is not one.
Value valueForColumn(FieldKind kind, const std::string& text);

// One field of the current row: its name, its kind and its value. A field is a view of
// the value its query or table cursor holds for the current row (no copy): it stays valid
// while that row is the cursor's, which is as long as a page looks at it.
class Field {
 public:
  Field() = default;
  Field(std::string_view name, FieldKind kind, const Value& value) : name_(name), kind_(kind), value_(&value) {}

  std::string_view name() const { return name_; }
  FieldKind kind() const { return kind_; }
  const Value& value() const { return *value_; }
  bool isNull() const { return value_->isNull(); }

  // Display text: dates "dd-mm-yyyy", date-times "dd-mm-yyyy hh:mm:ss", booleans
  // "True"/"False", floats in shortest general form (12.5, 100), NULL as "".
  std::string asString() const;
  // The same text appended to `out`, for the long lists that build one answer of many
  // fields without a string per field.
  void appendString(std::string& out) const;
  // The same text as a view: of the stored text where it is shown as stored, else of
  // `scratch`, which it fills. Valid while both are.
  std::string_view display(std::string& scratch) const;
  // Integer value; NULL and empty read as 0. Throws DbError for text that is no number.
  int64_t asInteger() const;
  double asFloat() const;
  bool asBoolean() const;
  // Stored bytes of a blob (or the text).
  const std::string& asBlob() const { return value_->s; }
  // Writes the blob's bytes to a file. Throws DbError when the file cannot be written.
  void saveToFile(const std::string& path) const;

  // The value of a field with no row under it (a query at its end).
  static const Value kNull;

 private:
  std::string_view name_;
  FieldKind kind_ = FieldKind::Unknown;
  const Value* value_ = &kNull;
};

// Who acts on the depot in a session; every audit row of the session names them.
struct AuditActor {
  std::string teacher;  // initials whose credential the request verified ("depot" for the
                        // depot's own fetch and removal); empty while none is verified
  std::string address;  // the remote address of the request
  std::string path;     // the request's path
};

// The audit table: one row per write (every row changed, old and new values), per refused
// attempt and per message sent. Never shown on a page.
inline constexpr const char* kAuditTable = "webaudit";

// Per-request database session. The connection to DIR/depot.sqlite opens on first use,
// so a request that needs no table costs nothing here.
class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // The database name: a PostgreSQL connection string, a directory path (holds ":", "\"
  // or "/") or an alias name. The alias "winmuno" resolves to the request's WINMUNO_PATH
  // (setAliasDirectory), which may hold a connection string too.
  void setDatabaseName(std::string name);
  const std::string& databaseName() const { return databaseName_; }
  // The connection string when the database name (or the alias it names) is a depot on
  // PostgreSQL (data/location.h); empty for a depot in a folder.
  std::string postgresLocation() const;
  // The directory of the alias "winmuno" for this request (its "PATH=" parameter):
  // WINMUNO_PATH as the web server gives it, at most 128 characters.
  void setAliasDirectory(std::string directory);
  const std::string& aliasDirectory() const { return aliasDirectory_; }
  // Directory of the depot for the current database name; empty when it names nothing.
  // For a depot on PostgreSQL: the alias's folder, which holds the files beside the
  // depot (log_web.txt, the marker files), or empty.
  std::string databaseDirectory() const;
  // The engine the database name (or its alias) names; no connection is opened.
  Engine engine() const;

  // Table passwords protect nothing in our store; kept so the pages' calls stay cheap.
  void removeAllPasswords() {}
  void addPassword(const std::string&) {}

  // The open connection, of either engine; opens it on first use and brings a depot made
  // by an earlier program up to this program's schema (see schema.h). Throws DbError when
  // the depot is missing, newer than this program, or cannot be upgraded.
  Connection& store();
  // The SQLite handle of a SQLite depot, for the SQLite-only tools; throws DbError when
  // the depot is in PostgreSQL.
  sqlite3* connection();
  // Told when opening the connection ran schema steps (once per depot and upgrade).
  std::function<void(const SchemaUpgrade&)> onSchemaUpgrade;
  bool isOpen() const { return conn_ != nullptr; }
  void close();

  // The persistent mode lends one session to request after request, so that the depot's
  // connection and its prepared statements stay warm. endRequest leaves the session as a
  // new one would be for the next request: an open transaction is rolled back, the
  // request's scratch tables (temp) are dropped, the Danish text order, the audit actor,
  // the change log and the schema-upgrade listener are forgotten. The connection stays
  // open; the next request that opens it gets it only when it names the same depot file,
  // and the file is still the one opened (a restored depot is opened anew). Anything it
  // cannot reset closes the connection instead.
  void endRequest();

  // The columns of a table as the translator's catalog and the cursors read them,
  // remembered for the session on PostgreSQL (one look-up per table and request);
  // forgetColumns after a table changes (a scratch table made anew, ALTER TABLE).
  struct ColumnInfo {
    std::string name;
    std::string type;  // INTEGER, REAL, TEXT, BLOB, DATE, DATETIME, BOOLEAN
  };
  const std::vector<ColumnInfo>& columnsOf(const std::string& table);
  void forgetColumns() { columnCache_.clear(); }

  // Statements prepared from here on sort text in Danish order (data/collation.h): every
  // ORDER BY term gets the Danish collation. The pages that sort names or titles ask for
  // it, so that the other pages never open ICU. Byte order stays when ICU is missing.
  void sortTextInDanish();
  const std::string& textOrder() const { return textOrder_; }

  // Statements are prepared once per connection and text: a page that runs the same
  // statement for every row of a list, or steps a table cursor row by row, prepares it
  // once. take gives a reset statement of that text (prepared when none is idle); give
  // hands it back for the next use. Closing the connection finalises them.
  std::unique_ptr<EngineStatement> takeStatement(const std::string& sql);
  void giveStatement(const std::string& sql, std::unique_ptr<EngineStatement> statement);

  // Who changed what. Every write of the session (a Transaction, or a single statement,
  // which then gets a transaction of its own) appends one row to the audit table in the
  // same transaction: time, auditActor, and each row changed in the depot's own tables.
  // A session that writes nothing pays nothing: the change hook is set on the first write.
  AuditActor auditActor;
  // Records an event that changes no row ("afvist" for a refused attempt, "sendt" for a
  // message sent) as one audit row in the name of `teacher`. It is written at once in a
  // transaction of its own, or, while a transaction is open, right after that transaction
  // ends, whether it commits or not (a refusal is kept when the write is undone).
  void recordAuditEvent(const std::string& kind, const std::string& teacher, const std::string& what);

  // The store's write bracket (Transaction and the single-statement writes use it).
  struct ChangeLog;
  void trackChanges();      // sets the change hook before the first write
  size_t changeMark() const;             // how many row changes are collected so far
  void dropChangesAfter(size_t mark);    // a failed statement's changes, undone by SQLite
  void writeAuditRow();     // before COMMIT: the row of the changes collected, if any
  void discardChanges();    // after ROLLBACK
  void writeHeldEvents();   // after the transaction has ended

 private:
  void dropChangeLog();
  // The alias's value for this request (aliasDirectory for "winmuno"; empty for others).
  std::string aliasPath(std::string_view alias) const;

  std::string databaseName_ = "winmuno";
  std::string aliasDirectory_;
  std::unique_ptr<Connection> conn_;
  std::string openedFile_;          // the depot file (or connection string) conn_ was opened on
  unsigned long long openedDevice_ = 0, openedInode_ = 0;
  bool checkBeforeUse_ = false;     // a warm connection is checked before a request uses it
  bool used_ = false;               // the request has asked for the connection
  bool danishRegistered_ = false;   // the Danish collation is registered on a SQLite connection
  std::string textOrder_;  // the collation of ORDER BY terms in this request
  std::unordered_map<std::string, std::unique_ptr<EngineStatement>> idleStatements_;
  std::unordered_map<std::string, std::vector<ColumnInfo>> columnCache_;
  std::vector<ColumnInfo> sqliteColumns_;  // the last table's, on SQLite
  std::unique_ptr<ChangeLog> changes_;
};

// A write that must land whole: the depot's writing transaction on construction (SQLite:
// BEGIN IMMEDIATE; PostgreSQL: BEGIN and the depot's advisory lock, so that writers follow
// one another and a number read inside is still the highest when the row is inserted),
// ROLLBACK on destruction unless commit() was called. commit() first appends the audit
// row of the rows changed. Nested use is not supported.
class Transaction {
 public:
  explicit Transaction(Session& session);
  ~Transaction();
  void commit();

 private:
  Session& session_;
  bool done_ = false;
};

// A result set materialised in memory (the pages show at most a few thousand rows): the
// values of all rows one after the other, `names.size()` to a row.
class RowSet {
 public:
  std::vector<std::string> names;
  std::vector<FieldKind> kinds;
  std::vector<Value> cells;
  size_t rowCount = 0;
  const Value* row(size_t r) const { return cells.data() + r * names.size(); }
};

// A query in the legacy dialect. SQL is held as lines (joined with a line break);
// ":name" parameters are positional in order of occurrence, so a name used twice is two
// parameters, and paramByName reaches the first of them.
class Query {
 public:
  explicit Query(Session& session);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  std::vector<std::string>& sql() { return sql_; }
  void clearSql() { close(); sql_.clear(); prepared_ = false; }
  void addSql(std::string line) { close(); sql_.push_back(std::move(line)); prepared_ = false; }
  void setSql(std::string text) { clearSql(); addSql(std::move(text)); }
  std::string sqlText() const;

  // Parameter names in order of occurrence (translates the SQL if needed).
  const std::vector<std::string>& paramNames();
  bool hasParam(std::string_view name);
  void setParam(std::string_view name, std::string value);  // first of that name
  void setParam(std::string_view name, int64_t value);
  void setParamAt(size_t index, std::string value);
  std::string paramAt(size_t index);

  // Runs once before every open (pages adjust SQL lines and parameters here).
  std::function<void(Query&)> beforeOpen;

  // Runs the statement and keeps its rows; cursor on the first row. A reading statement
  // keeps only its first `rowLimit` rows (reads no further).
  void open(size_t rowLimit = SIZE_MAX);
  // Runs a reading statement for a list shown once from top to bottom: each next() reads
  // the following row into the same values, so a long list keeps no row it has shown.
  // Such a query goes first, eof, next and field only (recordCount, moveBy and rows are
  // open()'s) and must not be written to while it is read. The statement goes back to
  // the session at the last row or on close.
  void openForward();
  void execSql();  // runs a statement that returns no rows
  void close();
  bool active() const { return active_; }

  bool eof() const { return !active_ || pos_ >= rows_.rowCount; }
  bool isEmpty() const { return !active_ || rows_.rowCount == 0; }
  void first();
  void next();
  void moveBy(long n);
  size_t recNo() const { return pos_; }  // 0-based position of the cursor
  size_t recordCount() const;

  size_t fieldCount() const { return rows_.names.size(); }
  const std::string& fieldName(size_t i) const { return rows_.names.at(i); }
  bool hasField(std::string_view name) const;
  // Position of a field by name (case-insensitive); -1 when the query has none. A list
  // that shows many rows finds its columns once and reads them by position.
  int fieldIndex(std::string_view name) const { return indexOf(name); }
  // The same, throwing DbError "Field 'x' not found" as field(name) does for a name the
  // query lacks.
  size_t fieldPosition(std::string_view name) const;
  // Field of the current row, by name (case-insensitive) or position. Throws DbError
  // "Field 'x' not found" for an unknown name.
  Field field(std::string_view name) const;
  Field field(size_t index) const;
  const RowSet& rows() const { return rows_; }

 private:
  void prepare();
  int indexOf(std::string_view name) const;
  void readForwardRow();
  void endForward();

  Session* session_;
  std::vector<std::string> sql_;
  bool prepared_ = false;
  std::string translated_;
  std::vector<std::string> paramNames_;
  std::vector<Value> paramValues_;
  bool active_ = false;
  RowSet rows_;
  size_t pos_ = 0;
  bool forward_ = false;  // opened by openForward: rows_ holds the current row only
  std::unique_ptr<EngineStatement> forwardStatement_;  // while rows remain to be read
};

// A cursor on one table, named as the pages name its file ("elev2.DB", "webbestil_elev").
// Rows are visited in storage order; locate/find position the cursor on a matching row.
class Table {
 public:
  Table(Session& session, std::string fileName);

  void open();
  void close();
  bool active() const { return active_; }
  const std::string& tableName() const { return table_; }

  void first();
  void next();
  void last();
  bool eof() const { return eof_; }

  // Positions on the first row whose key fields ("holdnr;bognummer") equal the values.
  // caseInsensitive compares text without regard to letter case (Danish letters too).
  bool locate(std::string_view keyFields, const std::vector<std::string>& values,
              bool caseInsensitive = false);
  // Key fields used by findKey (default: the first column).
  void setIndexFields(std::string keyFields) { indexFields_ = std::move(keyFields); }
  bool findKey(const std::vector<std::string>& values);

  void edit();
  void append();
  void post();
  void cancel();
  void deleteRecord();
  // Appends a whole row from values in column order (missing trailing columns: NULL).
  void appendRecord(const std::vector<Value>& values);

  size_t fieldCount() const { return columns_.size(); }
  const std::string& fieldName(size_t i) const { return columns_.at(i); }
  bool hasField(std::string_view name) const { return indexOf(name) >= 0; }
  Field field(std::string_view name) const;
  Field field(size_t index) const;

  // Set a field of the row being edited or appended. Text is converted by the column's
  // kind (see valueForColumn).
  void setField(std::string_view name, const std::string& text);
  void setFieldValue(std::string_view name, Value value);

 private:
  void loadColumns();
  // The statement of one row: the first after `where` in key order ("ASC" or "DESC").
  std::string rowSql(const std::string& where, const char* order) const;
  bool fetch(const std::string& where, const std::vector<Value>& args, const char* order);
  // SQLite: opens on the first row, the columns named by the statement that reads it;
  // false (nothing changed) when that statement cannot be prepared.
  bool openAtFirstRow();
  // The row a statement has stepped to (found), or eof.
  bool takeRow(EngineStatement& row, bool found);
  void nextFromBatch();  // SQLite
  int indexOf(std::string_view name) const;
  int requireIndex(std::string_view name) const;

  Session* session_;
  std::string table_;
  bool active_ = false;
  std::vector<std::string> columns_;
  std::vector<FieldKind> kinds_;
  std::string indexFields_;
  // Current row
  bool eof_ = true;
  Value rowid_;     // the row's key: SQLite's rowid, PostgreSQL's ctid (as text)
  Value position_;  // where the walk is: the key the row had when the cursor came to it
  std::vector<std::string> moved_;  // PostgreSQL: ctids this cursor's updates gave rows,
                                    // so that next() does not visit them again
  std::vector<Value> row_;
  // SQLite: the rows after the cursor read in one batch (key first, then the columns),
  // the next one to serve, and the connection's count of changed rows when it was read.
  std::vector<std::vector<Value>> ahead_;
  size_t aheadAt_ = 0;
  long long aheadStamp_ = -1;
  enum class Mode { Browse, Edit, Insert } mode_ = Mode::Browse;
  std::vector<Value> buffer_;
  std::vector<bool> changed_;
};

// Copies every row of an open query into a scratch table of this connection (a
// temporary table, so concurrent requests never see each other's rows). The table is
// replaced; its columns are the query's fields.
void batchCopyToScratch(Session& session, Query& source, const std::string& tableName);

// Table name as the pages write it, without ".DB"/".db" and in lower case.
std::string tableNameOfFile(std::string_view fileName);

// Letter-case folding that knows the Danish letters (UTF-8 in, UTF-8 out).
std::string upperDanish(std::string_view text);
std::string lowerDanish(std::string_view text);
bool equalsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace data
