// The PostgreSQL engine of the store (engine.h), on libpq. libpq is opened with dlopen by
// the first request whose depot is in PostgreSQL, as ICU and libcurl are: a school on
// SQLite never loads it, and web_muno.cgi starts as fast as before.
//
// How the SQLite behaviour is kept:
//   - Writers: every writing transaction takes a transaction-scoped advisory lock of the
//     depot (its database and schema) first, so writers follow one another as on SQLite.
//   - A failing statement inside a transaction runs under a savepoint and is undone alone.
//   - Values are sent and read as text and turned into Value by the column's type; a
//     text parameter that is no number, bound where the statement compares a number with
//     it, is bound as NULL: the comparison is then false, as SQLite's comparison of a
//     number with text is. A value stored into a number column is cast by the statement
//     (the translator writes it so), and text that is no number fails the statement: a
//     number column holds no text here, and a blank in its place would lose the value.
//   - A parameter that is an operand of "+" is bound with its kind in front (wm_operand),
//     so that an integer adds and text joins, as on SQLite.
//   - Result columns carry the kind declared in the depot's schema (the domains wm_date,
//     wm_datetime, wm_boolean stand for DATE, DATETIME, BOOLEAN).
//   - "Now" is the clock of the program, not the server's: each writing transaction sets
//     wm.now, which the loans' change tracking reads (and the translator writes
//     CURRENT_DATE and its kin as the program's local time).
#include <dlfcn.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <unordered_map>

#include "data/engine.h"

namespace data {
namespace {

// libpq's entry points, found once per process.
struct Libpq {
  decltype(&PQconnectdb) connectdb = nullptr;
  decltype(&PQstatus) status = nullptr;
  decltype(&PQerrorMessage) errorMessage = nullptr;
  decltype(&PQfinish) finish = nullptr;
  decltype(&PQexec) exec = nullptr;
  decltype(&PQexecParams) execParams = nullptr;
  decltype(&PQprepare) prepare = nullptr;
  decltype(&PQexecPrepared) execPrepared = nullptr;
  decltype(&PQdescribePrepared) describePrepared = nullptr;
  decltype(&PQnparams) nparams = nullptr;
  decltype(&PQparamtype) paramtype = nullptr;
  decltype(&PQresultStatus) resultStatus = nullptr;
  decltype(&PQresultErrorMessage) resultErrorMessage = nullptr;
  decltype(&PQresultErrorField) resultErrorField = nullptr;
  decltype(&PQclear) clear = nullptr;
  decltype(&PQntuples) ntuples = nullptr;
  decltype(&PQnfields) nfields = nullptr;
  decltype(&PQfname) fname = nullptr;
  decltype(&PQftype) ftype = nullptr;
  decltype(&PQftable) ftable = nullptr;
  decltype(&PQftablecol) ftablecol = nullptr;
  decltype(&PQgetvalue) getvalue = nullptr;
  decltype(&PQgetlength) getlength = nullptr;
  decltype(&PQgetisnull) getisnull = nullptr;
  decltype(&PQunescapeBytea) unescapeBytea = nullptr;
  decltype(&PQfreemem) freemem = nullptr;
  decltype(&PQtransactionStatus) transactionStatus = nullptr;
  decltype(&PQsetNoticeProcessor) setNoticeProcessor = nullptr;
  bool ok = false;
};

const Libpq& libpq() {
  static const Libpq loaded = [] {
    Libpq l;
    void* lib = dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return l;
    bool all = true;
    auto find = [&](auto& slot, const char* name) {
      slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(lib, name));
      if (!slot) all = false;
    };
    find(l.connectdb, "PQconnectdb");
    find(l.status, "PQstatus");
    find(l.errorMessage, "PQerrorMessage");
    find(l.finish, "PQfinish");
    find(l.exec, "PQexec");
    find(l.execParams, "PQexecParams");
    find(l.prepare, "PQprepare");
    find(l.execPrepared, "PQexecPrepared");
    find(l.describePrepared, "PQdescribePrepared");
    find(l.nparams, "PQnparams");
    find(l.paramtype, "PQparamtype");
    find(l.resultStatus, "PQresultStatus");
    find(l.resultErrorMessage, "PQresultErrorMessage");
    find(l.resultErrorField, "PQresultErrorField");
    find(l.clear, "PQclear");
    find(l.ntuples, "PQntuples");
    find(l.nfields, "PQnfields");
    find(l.fname, "PQfname");
    find(l.ftype, "PQftype");
    find(l.ftable, "PQftable");
    find(l.ftablecol, "PQftablecol");
    find(l.getvalue, "PQgetvalue");
    find(l.getlength, "PQgetlength");
    find(l.getisnull, "PQgetisnull");
    find(l.unescapeBytea, "PQunescapeBytea");
    find(l.freemem, "PQfreemem");
    find(l.transactionStatus, "PQtransactionStatus");
    find(l.setNoticeProcessor, "PQsetNoticeProcessor");
    l.ok = all;
    return l;
  }();
  return loaded;
}

// Type oids of the built-in types the store reads.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700,
              kFloat8 = 701, kNumeric = 1700;

bool isNumberType(Oid t) {
  return t == kInt8 || t == kInt2 || t == kInt4 || t == kOid || t == kFloat4 || t == kFloat8 || t == kNumeric;
}

// The schema word of a PostgreSQL type name (pg_type.typname), as SQLite's declared types.
std::string schemaWordOf(const std::string& typname) {
  if (typname == "wm_date") return "DATE";
  if (typname == "wm_datetime") return "DATETIME";
  if (typname == "wm_boolean" || typname == "bool") return "BOOLEAN";
  if (typname == "int2" || typname == "int4" || typname == "int8") return "INTEGER";
  if (typname == "float4" || typname == "float8" || typname == "numeric") return "REAL";
  if (typname == "bytea") return "BLOB";
  return "TEXT";
}

// A value as the text libpq sends.
std::string textOfValue(const Value& v) {
  switch (v.kind) {
    case Value::Kind::Integer:
      return std::to_string(v.i);
    case Value::Kind::Float: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.17g", v.d);
      return buf;
    }
    case Value::Kind::Blob: {
      static const char* kHex = "0123456789abcdef";
      std::string out = "\\x";
      for (unsigned char c : v.s) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
      }
      return out;
    }
    default: {
      // PostgreSQL text cannot hold a NUL byte: it stands as U+FFFF (as in the
      // translator's literals), so the value still equals nothing stored.
      std::string out;
      for (char c : v.s) {
        if (c == '\0')
          out += "\xEF\xBF\xBF";
        else
          out += c;
      }
      return out;
    }
  }
}

// A value as wm_v tags it ('i' integer, 'r' other number, 't' text), for a parameter
// that is an operand of "+" (the domain wm_operand): the value bound decides whether the
// chain adds or joins, as on SQLite.
std::string operandText(const Value& v) {
  const char tag = v.kind == Value::Kind::Integer ? 'i' : v.kind == Value::Kind::Float ? 'r' : 't';
  return tag + textOfValue(v);
}

bool isNumberText(const std::string& s) {
  if (s.empty()) return false;
  char* end = nullptr;
  std::strtod(s.c_str(), &end);
  return end && *end == '\0' && s.find_first_of("xXnN") == std::string::npos;
}

class PgConnection;

// A kept statement whose table has changed its columns since it was prepared (another
// request's ALTER TABLE): PostgreSQL refuses to run it. The statement prepares itself
// anew; the statement bracket runs the statement again once.
class PlanChanged : public DbError {
 public:
  using DbError::DbError;
};

class PgStatement : public EngineStatement {
 public:
  PgStatement(PgConnection& connection, std::string name, std::string sql, std::vector<Oid> paramTypes);
  ~PgStatement() override;
  void bind(const std::vector<Value>& values) override { values_ = values; }
  bool step() override;
  int columnCount() override { return result_ ? libpq().nfields(result_) : 0; }
  std::string columnName(int i) override { return libpq().fname(result_, i); }
  FieldKind columnKind(int i) override;
  Value column(int i) override;
  bool readOnly() override { return readOnly_; }
  void reset() override {
    if (result_) libpq().clear(result_);
    result_ = nullptr;
    row_ = -1;
  }

 private:
  PgConnection& connection_;
  std::string name_;
  std::string sql_;
  std::vector<Oid> paramTypes_;
  bool stale_ = false;  // prepare anew before the next run
  std::vector<Value> values_;
  PGresult* result_ = nullptr;
  int row_ = -1;
  bool readOnly_;
};

class PgConnection : public Connection {
 public:
  explicit PgConnection(PGconn* conn) : conn_(conn) {}
  ~PgConnection() override { libpq().finish(conn_); }
  Engine engine() const override { return Engine::Postgres; }

  std::unique_ptr<EngineStatement> prepare(const std::string& sql) override {
    std::string name;
    std::vector<Oid> types;
    prepareNamed(sql, name, types);
    return std::make_unique<PgStatement>(*this, name, sql, std::move(types));
  }

  // Prepares the statement on the server under a new name; its parameters' types.
  void prepareNamed(const std::string& sql, std::string& name, std::vector<Oid>& types) {
    const Libpq& pq = libpq();
    name = "wm" + std::to_string(++statements_);
    // Inside a transaction a statement that cannot be prepared leaves it usable.
    statementBracket([&] { check(pq.prepare(conn_, name.c_str(), sql.c_str(), 0, nullptr), "Fejl i SQL"); });
    PGresult* described = pq.describePrepared(conn_, name.c_str());
    types.clear();
    if (pq.resultStatus(described) == PGRES_COMMAND_OK)
      for (int i = 0; i < pq.nparams(described); ++i) types.push_back(pq.paramtype(described, i));
    pq.clear(described);
    if (operandType_ == 0 && sql.find("::wm_operand") != std::string::npos) {
      PGresult* r = run("SELECT to_regtype('wm_operand')::oid", {}, "Fejl i SQL");
      if (libpq().ntuples(r) == 1 && !libpq().getisnull(r, 0, 0))
        operandType_ = Oid(std::strtoul(libpq().getvalue(r, 0, 0), nullptr, 10));
      libpq().clear(r);
    }
  }

  // The type of the "+" chains' parameters (wm_operand); 0 until a statement has one.
  Oid operandType() const { return operandType_; }

  void exec(const std::string& sql, const std::string& what) override {
    check(libpq().exec(conn_, sql.c_str()), what);
  }

  bool inTransaction() override { return libpq().transactionStatus(conn_) != PQTRANS_IDLE; }

  void beginWrite() override {
    exec("BEGIN", "Kan ikke starte transaktion");
    try {
      // One writer per depot at a time, as SQLite's BEGIN IMMEDIATE; the lock ends with
      // the transaction. The program's clock for the loans' change tracking.
      run("SELECT pg_advisory_xact_lock(hashtext('webmuno ' || current_schema())), "
          "set_config('wm.now', $1, true)",
          {Value::text(localTimestamp())}, "Kan ikke starte transaktion");
    } catch (...) {
      rollback();
      throw;
    }
  }
  void beginDeferred() override { beginWrite(); }
  void commit() override { exec("COMMIT", "Kan ikke gemme"); }
  void rollback() override {
    if (inTransaction()) libpq().clear(libpq().exec(conn_, "ROLLBACK"));
  }

  void statementBracket(const std::function<void()>& body) override {
    for (int attempt = 0;; ++attempt) {
      try {
        bracketOnce(body);
        return;
      } catch (const PlanChanged&) {
        if (attempt > 0) throw;  // prepared anew and refused again: a real fault
      }
    }
  }

  void bracketOnce(const std::function<void()>& body) {
    if (!inTransaction()) return body();
    exec("SAVEPOINT wm_statement", "");
    try {
      body();
    } catch (...) {
      libpq().clear(libpq().exec(conn_, "ROLLBACK TO SAVEPOINT wm_statement; RELEASE SAVEPOINT wm_statement"));
      throw;
    }
    exec("RELEASE SAVEPOINT wm_statement", "");
  }

  std::vector<ColumnInfo> columnsOf(const std::string& table) override {
    std::vector<ColumnInfo> out;
    PGresult* r = run(
        "SELECT a.attname, t.typname FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
        "WHERE a.attrelid = to_regclass(quote_ident($1)) AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
        {Value::text(table)}, "Kan ikke læse depotets tabeller");
    for (int i = 0; i < libpq().ntuples(r); ++i)
      out.push_back({libpq().getvalue(r, i, 0), schemaWordOf(libpq().getvalue(r, i, 1))});
    libpq().clear(r);
    return out;
  }

  std::vector<std::string> tableNames() override {
    std::vector<std::string> out;
    PGresult* r = run(
        "SELECT c.relname FROM pg_class c WHERE c.relnamespace = current_schema()::regnamespace "
        "AND c.relkind IN ('r', 'p') ORDER BY c.relname COLLATE \"C\"",
        {}, "Kan ikke læse depotets tabeller");
    for (int i = 0; i < libpq().ntuples(r); ++i) out.emplace_back(libpq().getvalue(r, i, 0));
    libpq().clear(r);
    return out;
  }

  std::string placeholder(int n) const override { return "$" + std::to_string(n); }
  const char* rowKey() const override { return "ctid"; }

  // The declared kind of column `column` (1-based) of the table with oid `table`.
  FieldKind kindOf(Oid table, int column) {
    auto it = kinds_.find(table);
    if (it == kinds_.end()) {
      std::vector<FieldKind> kinds;
      PGresult* r = run(
          "SELECT a.attnum, t.typname FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
          "WHERE a.attrelid = $1::oid AND a.attnum > 0 ORDER BY a.attnum",
          {Value::integer(table)}, "Kan ikke læse depotets tabeller");
      for (int i = 0; i < libpq().ntuples(r); ++i) {
        const int attnum = std::atoi(libpq().getvalue(r, i, 0));
        if (attnum > int(kinds.size())) kinds.resize(attnum, FieldKind::Unknown);
        kinds[attnum - 1] = fieldKindOfDeclType(schemaWordOf(libpq().getvalue(r, i, 1)));
      }
      libpq().clear(r);
      it = kinds_.emplace(table, std::move(kinds)).first;
    }
    return column >= 1 && column <= int(it->second.size()) ? it->second[column - 1] : FieldKind::Unknown;
  }

  // Runs one statement with text parameters; the caller clears the result. Throws DbError.
  PGresult* run(const std::string& sql, const std::vector<Value>& values, const std::string& what) {
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
    for (const Value& v : values) texts.push_back(textOfValue(v));
    for (size_t i = 0; i < values.size(); ++i) pointers.push_back(values[i].isNull() ? nullptr : texts[i].c_str());
    return check(libpq().execParams(conn_, sql.c_str(), int(values.size()), nullptr, pointers.data(), nullptr,
                                     nullptr, 0),
                 what, true);
  }

  // Throws DbError for a failed result (clearing it); returns a good one when `keep`.
  PGresult* check(PGresult* r, const std::string& what, bool keep = false) {
    const Libpq& pq = libpq();
    const ExecStatusType status = r ? pq.resultStatus(r) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY) {
      if (keep) return r;
      pq.clear(r);
      return nullptr;
    }
    std::string message = r ? pq.resultErrorMessage(r) : pq.errorMessage(conn_);
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    const char* state = r ? pq.resultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const bool rowProblem = state && (std::strncmp(state, "23", 2) == 0 || std::strncmp(state, "22", 2) == 0);
    const bool planChanged = state && std::strcmp(state, "0A000") == 0 &&
                             message.find("cached plan must not change result type") != std::string::npos;
    if (r) pq.clear(r);
    const std::string text = what.empty() ? message : what + ": " + message;
    if (planChanged) throw PlanChanged(text);
    if (rowProblem) throw RowProblem(text);
    throw DbError(text);
  }

  PGconn* handle() { return conn_; }

 private:
  PGconn* conn_;
  int statements_ = 0;
  Oid operandType_ = 0;
  std::unordered_map<Oid, std::vector<FieldKind>> kinds_;
};

PgStatement::PgStatement(PgConnection& connection, std::string name, std::string sql, std::vector<Oid> paramTypes)
    : connection_(connection), name_(std::move(name)), sql_(std::move(sql)), paramTypes_(std::move(paramTypes)) {
  // The store writes SELECT for everything that reads only.
  size_t i = sql_.find_first_not_of(" \t\r\n(");
  readOnly_ = i != std::string::npos && (sql_.compare(i, 6, "SELECT") == 0 || sql_.compare(i, 6, "select") == 0);
}

PgStatement::~PgStatement() {
  reset();
  // The connection may be gone already when a statement outlives it in a cache; the
  // server forgets prepared statements with the connection anyway.
}

bool PgStatement::step() {
  const Libpq& pq = libpq();
  if (!result_ && stale_) {
    connection_.prepareNamed(sql_, name_, paramTypes_);
    stale_ = false;
  }
  if (!result_) {
    std::vector<std::string> texts;
    std::vector<const char*> pointers;
    texts.reserve(values_.size());
    std::vector<bool> blank(values_.size(), false);
    for (size_t i = 0; i < values_.size(); ++i) {
      const Value& v = values_[i];
      const Oid type = i < paramTypes_.size() ? paramTypes_[i] : 0;
      // Text that is no number, where the statement compares a number with it, matches
      // nothing; a value to store is cast by the statement, which refuses such text.
      blank[i] = v.isNull() || (isNumberType(type) && v.kind == Value::Kind::Text && !isNumberText(v.s));
      if (blank[i])
        texts.emplace_back();
      else if (type != 0 && type == connection_.operandType())
        texts.push_back(operandText(v));
      else
        texts.push_back(textOfValue(v));
    }
    for (size_t i = 0; i < values_.size(); ++i) pointers.push_back(blank[i] ? nullptr : texts[i].c_str());
    try {
      result_ = connection_.check(pq.execPrepared(connection_.handle(), name_.c_str(), int(values_.size()),
                                                  pointers.data(), nullptr, nullptr, 0),
                                  "Fejl ved udførelse af SQL", true);
    } catch (const PlanChanged&) {
      stale_ = true;
      throw;
    }
    row_ = -1;
  }
  ++row_;
  return row_ < pq.ntuples(result_);
}

FieldKind PgStatement::columnKind(int i) {
  const Oid table = libpq().ftable(result_, i);
  if (table == InvalidOid) return FieldKind::Unknown;
  return connection_.kindOf(table, libpq().ftablecol(result_, i));
}

Value PgStatement::column(int i) {
  const Libpq& pq = libpq();
  if (!result_ || row_ < 0 || row_ >= pq.ntuples(result_) || pq.getisnull(result_, row_, i)) return Value::null();
  const char* text = pq.getvalue(result_, row_, i);
  const int length = pq.getlength(result_, row_, i);
  switch (pq.ftype(result_, i)) {
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
      return Value::integer(std::strtoll(text, nullptr, 10));
    case kFloat4:
    case kFloat8:
      return Value::real(std::strtod(text, nullptr));
    case kNumeric:
      if (!std::strpbrk(text, ".eEN")) return Value::integer(std::strtoll(text, nullptr, 10));
      return Value::real(std::strtod(text, nullptr));
    case kBool:
      return Value::integer(text[0] == 't' ? 1 : 0);
    case kBytea: {
      size_t n = 0;
      unsigned char* bytes = pq.unescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
      Value v = Value::blob(std::string(reinterpret_cast<const char*>(bytes), n));
      pq.freemem(bytes);
      return v;
    }
    default:
      return Value::text(std::string(text, size_t(length)));
  }
}

void ignoreNotice(void*, const char*) {}

}  // namespace

std::unique_ptr<Connection> openPostgres(const std::string& connectionString) {
  const Libpq& pq = libpq();
  if (!pq.ok) throw DbError("Kan ikke åbne databasen: PostgreSQL's klientbibliotek (libpq) mangler");
  PGconn* conn = pq.connectdb(connectionString.c_str());
  if (!conn || pq.status(conn) != CONNECTION_OK) {
    // The message reaches the page: it names neither server nor database (libpq's own
    // message may name both).
    if (conn) pq.finish(conn);
    throw DbError("Kan ikke åbne databasen på PostgreSQL-serveren");
  }
  pq.setNoticeProcessor(conn, ignoreNotice, nullptr);
  auto connection = std::make_unique<PgConnection>(conn);
  // Text in UTF-8, dates as ISO, a lock waited for as long as SQLite's busy timeout, and
  // floats with every digit (the pages' shortest form is made from the double).
  connection->exec(
      "SET client_encoding = 'UTF8'; SET DateStyle = 'ISO, YMD'; SET lock_timeout = '10s'; "
      "SET extra_float_digits = 1; SET standard_conforming_strings = on",
      "Kan ikke åbne databasen");
  return connection;
}

}  // namespace data
