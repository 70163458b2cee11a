// The engine seam of the depot store. A depot lives either in one SQLite file (the
// default: DIR/depot.sqlite) or in a PostgreSQL database named by a connection string
// (one database, or one schema, per school). Everything above this seam — sessions,
// queries, table cursors, transactions, the schema steps and the audit trail — talks to a
// Connection and never to an engine's library; the translator writes each engine's SQL
// from the same parsed statement (dialect_writer.h).
//
// What the engines agree on, so that a page sees no difference:
//   - values come back as Value (integers, floats, text, blobs, NULL) and each result
//     column carries the declared kind of the table column it reads (FieldKind), so dates
//     show as dd-mm-yyyy and booleans as True/False on both;
//   - a writing transaction is the depot's only writer while it runs (SQLite: BEGIN
//     IMMEDIATE; PostgreSQL: a transaction-scoped advisory lock of the depot), so reading
//     the highest order number and inserting the next one inside one Transaction is safe
//     with many requests at once;
//   - a failing statement inside a transaction is undone alone and the transaction goes
//     on (PostgreSQL: each statement runs under a savepoint);
//   - blank text is NULL, text compares and sorts by bytes unless a page asks for Danish
//     order, dates are ISO text, booleans 0/1.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/db.h"

struct sqlite3;

namespace data {

// One prepared statement of a connection, reusable: bind, step through its rows, reset.
class EngineStatement {
 public:
  virtual ~EngineStatement() = default;
  // Binds the values to the statement's parameters in order (? or $1..$n).
  virtual void bind(const std::vector<Value>& values) = 0;
  // Runs the statement on the first call; true while a row is there. Throws DbError.
  virtual bool step() = 0;
  // The result's columns; valid once step() has run.
  virtual int columnCount() = 0;
  virtual std::string columnName(int i) = 0;
  // The kind declared for the table column a result column reads; Unknown for others.
  virtual FieldKind columnKind(int i) = 0;
  virtual Value column(int i) = 0;
  // The same value into `into` (a fresh value of a row being kept), read in place.
  virtual void readColumn(int i, Value& into) { into = column(i); }
  // True when the statement changes nothing (a SELECT).
  virtual bool readOnly() = 0;
  // Ready to bind and run again.
  virtual void reset() = 0;
};

// A connection to one depot.
class Connection {
 public:
  virtual ~Connection() = default;
  virtual Engine engine() const = 0;
  // Prepares one statement of the engine's own SQL. Throws DbError.
  virtual std::unique_ptr<EngineStatement> prepare(const std::string& sql) = 0;
  // Runs statements of the engine's own SQL that return no rows. Throws DbError with
  // `what` in front of the engine's message.
  virtual void exec(const std::string& sql, const std::string& what = "Fejl ved udførelse af SQL") = 0;
  // Transactions. beginWrite makes this connection the depot's only writer until the end
  // (see the file header); beginDeferred starts a transaction that takes the writer's
  // place at its first write of the depot (PostgreSQL: at once, as that is the same).
  virtual bool inTransaction() = 0;
  virtual void beginWrite() = 0;
  virtual void beginDeferred() = 0;
  virtual void commit() = 0;
  virtual void rollback() = 0;  // never throws
  // Runs `run` so that, inside a transaction, a failure undoes its own changes only and
  // leaves the transaction open (SQLite does that by itself).
  virtual void statementBracket(const std::function<void()>& run) { run(); }
  // The columns of a table (or a scratch table of this connection) in table order, with
  // their declared types as the schema words INTEGER, REAL, TEXT, BLOB, DATE, DATETIME,
  // BOOLEAN; empty when there is no such table.
  struct ColumnInfo {
    std::string name;
    std::string type;
  };
  virtual std::vector<ColumnInfo> columnsOf(const std::string& table) = 0;
  // Whether a table (or scratch table) has a column of that name, with its declared type,
  // when the engine can tell from memory without a statement; Unknown when it cannot
  // (columnsOf answers then).
  struct ColumnPresence {
    enum State { Unknown, Absent, Present } state = Unknown;
    std::string type;
  };
  virtual ColumnPresence columnPresence(const std::string& /*table*/, const std::string& /*column*/) { return {}; }
  // The depot's own tables (not scratch tables, not the engine's catalog), sorted.
  virtual std::vector<std::string> tableNames() = 0;
  // How a statement written by the store names its n-th parameter (1-based): "?" or "$n".
  virtual std::string placeholder(int n) const = 0;
  // How the store's table cursors address a row: "rowid" or "ctid".
  virtual const char* rowKey() const = 0;
  // A number that changes whenever this connection writes a row (its triggers' rows
  // included), so that a table walk that read rows ahead knows they may be stale; -1 on an
  // engine that keeps no such number (its walks read row by row).
  virtual long long writeStamp() { return -1; }
  // The SQLite handle of a SQLite depot (the SQLite-only tools use it); throws DbError on
  // another engine.
  virtual sqlite3* sqliteHandle();
};

// Opens the depot a location names: a PostgreSQL connection string (isPostgresLocation
// in location.h), or a directory holding depot.sqlite. The depot must exist; its
// schema is not touched here (Session brings it up to date). Throws DbError with a
// message fit for a page (no path or password of the server in it).
std::unique_ptr<Connection> openDepotConnection(const std::string& location, const std::string& directory);

// A Connection over a SQLite handle the caller owns and closes (tools, tests).
std::unique_ptr<Connection> borrowSqlite(sqlite3* db);

// Opens a SQLite file (made when `create` is set) as an owned Connection, with the dialect's
// functions registered.
std::unique_ptr<Connection> openSqliteFile(const std::string& file, bool create);

// How the web program's process uses SQLite, set once before its first depot is opened:
// one thread at a time (no locking inside SQLite) and no memory statistics. With
// `oneRequest` (a CGI process, which exits after its answer) SQLite takes its small pieces
// of memory from a pool of the process, returned only when the process ends (see
// engine_sqlite.cpp).
void configureSqliteProcess(bool oneRequest);

// Opens a PostgreSQL database by connection string, with the session set up for the
// store (UTF-8, the client's time zone, floats written as the pages show them). The
// depot's functions are installed by createSchema, not here. Throws DbError.
std::unique_ptr<Connection> openPostgres(const std::string& connectionString);

// "2026-05-01 10:00:00" in the program's own time zone: the audit rows' time and the
// clock a PostgreSQL writing transaction stamps the loans' "updated" date with.
std::string localTimestamp();

}  // namespace data
