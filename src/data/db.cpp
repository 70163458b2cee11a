// The depot store: session, queries, table cursors, fields (db.h), over either engine's
// Connection (engine.h). Nothing here calls an engine's library.
#include "data/db.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <charconv>
#include <optional>
#include <fstream>

#include "data/collation.h"
#include "data/dialect.h"
#include "data/location.h"
#include "data/engine.h"
#include "data/schema.h"

namespace data {
namespace {

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

bool isDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

// "dd-mm-yyyy" (also "d-m-yyyy" and "." as separator) -> "yyyy-mm-dd"; empty when not a date.
std::string isoOfDanishDate(std::string_view s) {
  size_t p1 = s.find_first_of("-.");
  if (p1 == std::string_view::npos) return {};
  size_t p2 = s.find_first_of("-.", p1 + 1);
  if (p2 == std::string_view::npos) return {};
  std::string_view d = s.substr(0, p1), m = s.substr(p1 + 1, p2 - p1 - 1);
  std::string_view rest = s.substr(p2 + 1);
  std::string_view y = rest.substr(0, rest.find(' '));
  if (!isDigits(d) || !isDigits(m) || !isDigits(y) || d.size() > 2 || m.size() > 2 || y.size() != 4)
    return {};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%.4s-%02d-%02d", std::string(y).c_str(), std::atoi(std::string(m).c_str()),
                std::atoi(std::string(d).c_str()));
  std::string out = buf;
  if (rest.size() > y.size()) out += rest.substr(y.size());  // keep a time part
  return out;
}

bool looksIsoDate(std::string_view s) {
  return s.size() >= 10 && isDigits(s.substr(0, 4)) && s[4] == '-' && isDigits(s.substr(5, 2)) &&
         s[7] == '-' && isDigits(s.substr(8, 2)) && (s.size() == 10 || s[10] == ' ');
}

std::string danishOfIsoDate(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  out.append(s.substr(8, 2)).append("-").append(s.substr(5, 2)).append("-").append(s.substr(0, 4));
  if (s.size() > 10) out.append(s.substr(10));
  return out;
}

std::string formatFloat(double d) {
  if (std::isnan(d)) return "NAN";
  if (d == std::floor(d) && std::fabs(d) < 1e15) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.0f", d);
    return buf;
  }
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.15g", d);
  return buf;
}

// A prepared statement of the session's connection, taken from the session's idle ones
// when it has one of this text and handed back, reset, when done.
class Statement {
 public:
  Statement(Session& session, std::string sql) : session_(session), sql_(std::move(sql)) {
    st_ = session_.takeStatement(sql_);
  }
  ~Statement() {
    st_->reset();
    session_.giveStatement(sql_, std::move(st_));
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  EngineStatement& get() { return *st_; }
  void bind(const std::vector<Value>& args) { st_->bind(args); }
  // Steps once: true for a row, false at the end.
  bool step() { return st_->step(); }

 private:
  Session& session_;
  std::string sql_;
  std::unique_ptr<EngineStatement> st_;
};

std::string quoteIdent(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::vector<std::string> splitKeys(std::string_view keys) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= keys.size()) {
    size_t end = keys.find(';', start);
    if (end == std::string_view::npos) end = keys.size();
    std::string_view k = keys.substr(start, end - start);
    while (!k.empty() && k.front() == ' ') k.remove_prefix(1);
    while (!k.empty() && k.back() == ' ') k.remove_suffix(1);
    if (!k.empty()) out.emplace_back(k);
    start = end + 1;
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------- text helpers

std::string upperDanish(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = out[i];
    if (c >= 'a' && c <= 'z') {
      out[i] = char(c - 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      // U+00E0..U+00FE (except U+00F7) map to U+00C0..U+00DE: second byte minus 0x20.
      unsigned char d = out[i + 1];
      if (d >= 0xA0 && d <= 0xBE && d != 0xB7) out[i + 1] = char(d - 0x20);
      ++i;
    }
  }
  return out;
}

std::string lowerDanish(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = out[i];
    if (c >= 'A' && c <= 'Z') {
      out[i] = char(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      unsigned char d = out[i + 1];
      if (d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = char(d + 0x20);
      ++i;
    }
  }
  return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  // upperDanish(a) == upperDanish(b), byte by byte without making either text (a list
  // looks its field names up this way for every row). While the folded bytes agree, both
  // texts have a two-byte letter at the same places.
  if (a.size() != b.size()) return false;
  const size_t n = a.size();
  bool secondByte = false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = a[i], y = b[i];
    if (secondByte) {
      if (x >= 0xA0 && x <= 0xBE && x != 0xB7) x -= 0x20;
      if (y >= 0xA0 && y <= 0xBE && y != 0xB7) y -= 0x20;
      secondByte = false;
    } else {
      if (x >= 'a' && x <= 'z') x -= 32;
      if (y >= 'a' && y <= 'z') y -= 32;
      secondByte = x == 0xC3 && i + 1 < n;
    }
    if (x != y) return false;
  }
  return true;
}

std::string tableNameOfFile(std::string_view fileName) {
  std::string name = lowerDanish(fileName);
  if (name.size() > 3 && name.compare(name.size() - 3, 3, ".db") == 0) name.resize(name.size() - 3);
  return name;
}

FieldKind fieldKindOfDeclType(std::string_view declType) {
  std::string t = lowerAscii(declType);
  if (t.empty()) return FieldKind::Unknown;
  if (t == "date") return FieldKind::Date;
  if (t == "datetime" || t == "timestamp") return FieldKind::DateTime;
  if (t == "boolean" || t == "bool") return FieldKind::Boolean;
  if (t.find("int") != std::string::npos) return FieldKind::Integer;
  if (t.find("real") != std::string::npos || t.find("float") != std::string::npos ||
      t.find("double") != std::string::npos || t.find("num") != std::string::npos ||
      t.find("money") != std::string::npos)
    return FieldKind::Float;
  if (t.find("blob") != std::string::npos || t.find("graphic") != std::string::npos) return FieldKind::Blob;
  return FieldKind::Text;
}

Value valueForColumn(FieldKind kind, const std::string& text) {
  if (text.empty()) return Value::null();
  switch (kind) {
    case FieldKind::Integer: {
      char* end = nullptr;
      errno = 0;
      long long v = std::strtoll(text.c_str(), &end, 10);
      if (errno || !end || *end) throw DbError("'" + text + "' is not a valid integer value");
      return Value::integer(v);
    }
    case FieldKind::Float: {
      std::string t = text;
      for (char& c : t)
        if (c == ',') c = '.';
      char* end = nullptr;
      double v = std::strtod(t.c_str(), &end);
      if (!end || *end) throw DbError("'" + text + "' is not a valid floating point value");
      return Value::real(v);
    }
    case FieldKind::Boolean: {
      std::string u = upperDanish(text);
      if (u == "TRUE" || u == "1" || u == "T" || u == "J") return Value::integer(1);
      if (u == "FALSE" || u == "0" || u == "F" || u == "N") return Value::integer(0);
      throw DbError("'" + text + "' is not a valid boolean value");
    }
    case FieldKind::Date:
    case FieldKind::DateTime: {
      if (looksIsoDate(text)) return Value::text(text);
      std::string iso = isoOfDanishDate(text);
      if (iso.empty()) throw DbError("'" + text + "' is not a valid date");
      return Value::text(iso);
    }
    default:
      return Value::text(text);
  }
}

// ---------------------------------------------------------------- Field

const Value Field::kNull;

std::string_view Field::display(std::string& scratch) const {
  const Value& v = *value_;
  switch (v.kind) {
    case Value::Kind::Null:
      return {};
    case Value::Kind::Integer:
      if (kind_ == FieldKind::Boolean) return v.i ? "True" : "False";
      scratch = std::to_string(v.i);
      return scratch;
    case Value::Kind::Float:
      if (kind_ == FieldKind::Boolean) return v.d != 0 ? "True" : "False";
      scratch = formatFloat(v.d);
      return scratch;
    case Value::Kind::Text:
      // A date column (or a computed one) shows its ISO dates the Danish way.
      if (kind_ != FieldKind::Text && (kind_ == FieldKind::Date || kind_ == FieldKind::DateTime ||
                                       kind_ == FieldKind::Unknown) &&
          looksIsoDate(v.s)) {
        scratch = danishOfIsoDate(v.s);
        return scratch;
      }
      return v.s;
    case Value::Kind::Blob:
      return v.s;
  }
  return {};
}

void Field::appendString(std::string& out) const {
  const Value& v = *value_;
  // A text column's text (the most common value of a long list) and a blank are appended
  // as they are, with nothing to convert.
  if (v.kind == Value::Kind::Text && kind_ == FieldKind::Text) {
    out.append(v.s);
    return;
  }
  if (v.kind == Value::Kind::Null) return;
  if (v.kind == Value::Kind::Integer && kind_ != FieldKind::Boolean) {
    char digits[24];
    const auto r = std::to_chars(digits, digits + sizeof digits, v.i);
    out.append(digits, r.ptr);
    return;
  }
  std::string scratch;
  out += display(scratch);
}

std::string Field::asString() const {
  std::string scratch;
  const std::string_view text = display(scratch);
  if (text.data() == scratch.data()) return scratch;
  return std::string(text);
}

int64_t Field::asInteger() const {
  switch (value_->kind) {
    case Value::Kind::Null: return 0;
    case Value::Kind::Integer: return value_->i;
    case Value::Kind::Float: return int64_t(std::llround(value_->d));
    default: {
      if (value_->s.empty()) return 0;
      if (value_->s == "True") return 1;
      if (value_->s == "False") return 0;
      char* end = nullptr;
      long long v = std::strtoll(value_->s.c_str(), &end, 10);
      if (!end || *end) throw DbError("'" + value_->s + "' is not a valid integer value");
      return v;
    }
  }
}

double Field::asFloat() const {
  switch (value_->kind) {
    case Value::Kind::Null: return 0;
    case Value::Kind::Integer: return double(value_->i);
    case Value::Kind::Float: return value_->d;
    default: {
      if (value_->s.empty()) return 0;
      char* end = nullptr;
      double v = std::strtod(value_->s.c_str(), &end);
      if (!end || *end) throw DbError("'" + value_->s + "' is not a valid floating point value");
      return v;
    }
  }
}

bool Field::asBoolean() const {
  switch (value_->kind) {
    case Value::Kind::Null: return false;
    case Value::Kind::Integer: return value_->i != 0;
    case Value::Kind::Float: return value_->d != 0;
    default: {
      std::string u = upperDanish(value_->s);
      return u == "TRUE" || u == "1" || u == "T" || u == "J";
    }
  }
}

void Field::saveToFile(const std::string& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw DbError("Kan ikke skrive filen " + path);
  out.write(value_->s.data(), std::streamsize(value_->s.size()));
  if (!out) throw DbError("Kan ikke skrive filen " + path);
}

// ---------------------------------------------------------------- Session

// Session's constructor and destructor live beside its change log (audit_trail.cpp).

void Session::setDatabaseName(std::string name) {
  if (name != databaseName_ && !checkBeforeUse_) close();
  databaseName_ = std::move(name);
}

void Session::setAliasDirectory(std::string directory) {
  if (directory.size() > 128) directory.resize(128);
  aliasDirectory_ = std::move(directory);
}

std::string Session::aliasPath(std::string_view alias) const {
  return equalsIgnoreCase(alias, "winmuno") ? aliasDirectory_ : std::string();
}

std::string Session::postgresLocation() const {
  if (isPostgresLocation(databaseName_)) return databaseName_;
  if (databaseName_.find_first_of(":\\/") != std::string::npos) return {};
  std::string aliased = aliasPath(databaseName_);
  return isPostgresLocation(aliased) ? aliased : std::string();
}

std::string Session::databaseDirectory() const {
  // A depot on PostgreSQL keeps the files beside it (the log, the marker files) in the
  // alias's folder, when the alias names a folder.
  if (!postgresLocation().empty()) {
    std::string folder = aliasPath("winmuno");
    return isPostgresLocation(folder) ? std::string() : folder;
  }
  if (databaseName_.find_first_of(":\\/") != std::string::npos) return databaseName_;
  return aliasPath(databaseName_);
}

Engine Session::engine() const {
  return !postgresLocation().empty() ? Engine::Postgres : Engine::Sqlite;
}

namespace {

std::string depotFileOf(const std::string& dir) {
  std::string file = dir;
  if (file.back() != '/') file += '/';
  return file + "depot.sqlite";
}

}  // namespace

Connection& Session::store() {
  const std::string location = postgresLocation();
  if (conn_ && checkBeforeUse_) {
    // A warm connection serves this request only on the depot it was opened on: another
    // depot (another WINMUNO_PATH or ini) or a depot file put back by a restore is opened
    // anew.
    checkBeforeUse_ = false;
    bool same;
    if (conn_->engine() == Engine::Postgres) {
      same = location == openedFile_;
    } else {
      const std::string dir = databaseDirectory();
      struct stat st;
      same = location.empty() && !dir.empty() && depotFileOf(dir) == openedFile_ &&
             ::stat(openedFile_.c_str(), &st) == 0 && (unsigned long long)st.st_dev == openedDevice_ &&
             (unsigned long long)st.st_ino == openedInode_;
    }
    if (!same) close();
  }
  checkBeforeUse_ = false;
  used_ = true;
  if (conn_) return *conn_;
  std::unique_ptr<Connection> connection;
  std::string opened = location;
  if (location.empty()) {
    const std::string dir = databaseDirectory();
    if (dir.empty()) throw DbError("Databasen '" + databaseName_ + "' findes ikke");
    opened = depotFileOf(dir);
    connection = openSqliteFile(opened, false);
  } else {
    connection = openPostgres(location);
  }
  // A depot made by an earlier program is brought up to date before any page reads it;
  // one made by a newer program is refused before anything is written.
  SchemaUpgrade upgrade = upgradeSchema(*connection);
  conn_ = std::move(connection);
  openedFile_ = opened;
  struct stat st;
  if (location.empty() && ::stat(opened.c_str(), &st) == 0) {
    openedDevice_ = st.st_dev;
    openedInode_ = st.st_ino;
  }
  if (!upgrade.ran.empty() && onSchemaUpgrade) onSchemaUpgrade(upgrade);
  return *conn_;
}

sqlite3* Session::connection() { return store().sqliteHandle(); }

void Session::close() {
  idleStatements_.clear();
  columnCache_.clear();
  conn_.reset();
  // The change hook and the collation belonged to the connection.
  dropChangeLog();
  danishRegistered_ = false;
  textOrder_.clear();
  openedFile_.clear();
  checkBeforeUse_ = false;
  used_ = false;
}

void Session::sortTextInDanish() {
  if (!textOrder_.empty()) return;
  if (store().engine() == Engine::Postgres) {
    // PostgreSQL's own ICU collation for Danish; nothing to open in this process.
    textOrder_ = "\"da-x-icu\"";
    return;
  }
  sqlite3* db = connection();
  // Registered once per connection: registering again would expire every prepared
  // statement, and fails while one runs.
  if (!danishRegistered_) danishRegistered_ = registerDanishCollation(db);
  if (danishRegistered_) textOrder_ = kDanishCollation;
}

const std::vector<Session::ColumnInfo>& Session::columnsOf(const std::string& table) {
  auto it = columnCache_.find(table);
  if (it != columnCache_.end()) return it->second;
  std::vector<ColumnInfo> columns;
  for (Connection::ColumnInfo& c : store().columnsOf(table)) columns.push_back({std::move(c.name), std::move(c.type)});
  // SQLite reads its schema from memory: nothing worth keeping between statements, and
  // another connection may change a table meanwhile.
  if (store().engine() == Engine::Sqlite) {
    sqliteColumns_ = std::move(columns);
    return sqliteColumns_;
  }
  return columnCache_.emplace(table, std::move(columns)).first->second;
}

std::unique_ptr<EngineStatement> Session::takeStatement(const std::string& sql) {
  auto it = idleStatements_.find(sql);
  if (it == idleStatements_.end()) return store().prepare(sql);
  std::unique_ptr<EngineStatement> statement = std::move(it->second);
  idleStatements_.erase(it);
  return statement;
}

void Session::giveStatement(const std::string& sql, std::unique_ptr<EngineStatement> statement) {
  // The same text in use twice at once (a statement run inside another's rows): the
  // second is finalised, one idle statement per text is enough.
  if (conn_) idleStatements_.emplace(sql, std::move(statement));
}

// ---------------------------------------------------------------- Transaction

namespace {

// The refusals held while a transaction was open. The write itself has landed (or is
// undone) by now, so a record that cannot be written must not turn the page's answer
// into an error page.
void writeHeldEventsQuietly(Session& session) {
  try {
    session.writeHeldEvents();
  } catch (const std::exception&) {
  }
}

}  // namespace

Transaction::Transaction(Session& session) : session_(session) {
  Connection& db = session_.store();
  session_.trackChanges();
  db.beginWrite();
}

Transaction::~Transaction() {
  if (done_) return;
  session_.store().rollback();
  session_.discardChanges();
  writeHeldEventsQuietly(session_);
}

void Transaction::commit() {
  Connection& db = session_.store();
  session_.writeAuditRow();
  db.commit();
  done_ = true;
  writeHeldEventsQuietly(session_);
}

namespace {

// A statement that writes outside a Transaction gets one of its own, so that its audit
// row lands with it. Deferred on SQLite: a statement that only touches the request's
// scratch tables takes no lock on the depot.
class SingleWrite {
 public:
  SingleWrite(Session& session, Connection& db) : session_(session), db_(db) {
    session_.trackChanges();
    if (db_.inTransaction()) return;  // inside a caller's transaction
    db_.beginDeferred();
    own_ = true;
  }
  ~SingleWrite() {
    if (!own_) return;
    db_.rollback();
    session_.discardChanges();
  }
  void commit() {
    if (!own_) return;
    session_.writeAuditRow();
    db_.commit();
    own_ = false;
    writeHeldEventsQuietly(session_);
  }

 private:
  Session& session_;
  Connection& db_;
  bool own_ = false;
};

// Runs a prepared statement to its end, inside a transaction with its audit row when it
// writes. A read stops after `rowLimit` rows: a list that shows only its first rows need
// not read the rest.
template <typename EachRow>
void runStatement(Session& session, Statement& st, EachRow eachRow, size_t rowLimit = SIZE_MAX) {
  Connection& db = session.store();
  if (st.get().readOnly()) {
    // Inside a transaction a failing read leaves the transaction usable (PostgreSQL would
    // otherwise end it).
    db.statementBracket([&] {
      for (size_t rows = 0; rows < rowLimit && st.step(); ++rows) eachRow();
    });
    return;
  }
  SingleWrite write(session, db);
  // A statement that fails is undone on its own, also inside a page's transaction that
  // goes on: its row changes leave the record with it.
  const size_t mark = session.changeMark();
  try {
    db.statementBracket([&] {
      while (st.step()) eachRow();
    });
  } catch (...) {
    session.dropChangesAfter(mark);
    throw;
  }
  write.commit();
}

}  // namespace

// ---------------------------------------------------------------- Query

std::string Query::sqlText() const {
  std::string out;
  for (size_t i = 0; i < sql_.size(); ++i) {
    if (i) out += '\n';
    out += sql_[i];
  }
  return out;
}

void Query::prepare() {
  if (prepared_) return;
  // The catalog reads the depot's columns only when a statement needs them: on SQLite
  // when a join shares a bare column name, on PostgreSQL for every column's spelling.
  Session* session = session_;
  Catalog catalog([session](const std::string& table) {
    std::vector<Catalog::Column> columns;
    for (const Session::ColumnInfo& c : session->columnsOf(table)) columns.push_back({c.name, c.type});
    return columns;
  }, [session](const std::string& table, const std::string& column) {
    Connection::ColumnPresence presence = session->store().columnPresence(table, column);
    return Catalog::Probed{Catalog::Probed::State(presence.state), std::move(presence.type)};
  });
  catalog.setTextOrder(session_->textOrder());
  TranslatedSql t = translateSql(sqlText(), &catalog, session_->store().engine());
  translated_ = std::move(t.sql);
  // Keep values of parameters whose names survive a change of the text.
  std::vector<Value> values(t.params.size());
  for (size_t i = 0; i < t.params.size(); ++i)
    for (size_t j = 0; j < paramNames_.size() && j < paramValues_.size(); ++j)
      if (equalsIgnoreCase(paramNames_[j], t.params[i]) && j == i) values[i] = paramValues_[j];
  paramNames_ = std::move(t.params);
  paramValues_ = std::move(values);
  prepared_ = true;
}

const std::vector<std::string>& Query::paramNames() {
  prepare();
  return paramNames_;
}

bool Query::hasParam(std::string_view name) {
  prepare();
  for (auto& n : paramNames_)
    if (equalsIgnoreCase(n, name)) return true;
  return false;
}

void Query::setParam(std::string_view name, std::string value) {
  prepare();
  for (size_t i = 0; i < paramNames_.size(); ++i)
    if (equalsIgnoreCase(paramNames_[i], name)) {
      paramValues_[i] = Value::text(std::move(value));
      return;
    }
  throw DbError("Parameter '" + std::string(name) + "' not found");
}

void Query::setParam(std::string_view name, int64_t value) {
  prepare();
  for (size_t i = 0; i < paramNames_.size(); ++i)
    if (equalsIgnoreCase(paramNames_[i], name)) {
      paramValues_[i] = Value::integer(value);
      return;
    }
  throw DbError("Parameter '" + std::string(name) + "' not found");
}

void Query::setParamAt(size_t index, std::string value) {
  prepare();
  if (index >= paramValues_.size()) throw DbError("Parameter index out of range");
  paramValues_[index] = Value::text(std::move(value));
}

std::string Query::paramAt(size_t index) {
  prepare();
  if (index >= paramValues_.size()) throw DbError("Parameter index out of range");
  const Value& v = paramValues_[index];
  if (v.kind == Value::Kind::Integer) return std::to_string(v.i);
  return v.s;
}

void Query::open(size_t rowLimit) {
  close();
  if (beforeOpen) beforeOpen(*this);
  prepare();
  Statement st(*session_, translated_);
  st.bind(paramValues_);
  rows_ = RowSet{};
  // The columns are read once the statement has run: a kept statement is prepared again
  // by SQLite when a table it reads was made anew, and may then have other columns.
  int n = -1;
  auto readNames = [&] {
    n = st.get().columnCount();
    for (int i = 0; i < n; ++i) {
      rows_.names.push_back(st.get().columnName(i));
      rows_.kinds.push_back(st.get().columnKind(i));
    }
  };
  // Every row's values go one after the other into one vector, read in place.
  runStatement(*session_, st, [&] {
    if (n < 0) {
      readNames();
      rows_.cells.reserve(size_t(n) * std::min<size_t>(rowLimit, 64));
    }
    EngineStatement& engine = st.get();
    for (int i = 0; i < n; ++i) engine.readColumn(i, rows_.cells.emplace_back());
    ++rows_.rowCount;
  }, rowLimit);
  if (n < 0) readNames();
  pos_ = 0;
  active_ = true;
}

Query::Query(Session& session) : session_(&session) {}

Query::~Query() { close(); }

void Query::openForward() {
  close();
  if (beforeOpen) beforeOpen(*this);
  prepare();
  Connection& db = session_->store();
  std::unique_ptr<EngineStatement> st = session_->takeStatement(translated_);
  st->bind(paramValues_);
  if (!st->readOnly()) {
    // A statement that writes runs whole, with its audit row, as open() runs it.
    st->reset();
    session_->giveStatement(translated_, std::move(st));
    open();
    return;
  }
  bool row = false;
  try {
    // The first step runs the statement (on PostgreSQL it fetches the result), inside the
    // bracket that keeps a page's transaction usable when it fails.
    db.statementBracket([&] { row = st->step(); });
  } catch (...) {
    st->reset();
    session_->giveStatement(translated_, std::move(st));
    throw;
  }
  rows_ = RowSet{};
  const int n = st->columnCount();
  for (int i = 0; i < n; ++i) {
    rows_.names.push_back(st->columnName(i));
    rows_.kinds.push_back(st->columnKind(i));
  }
  rows_.cells.resize(size_t(n));
  forwardStatement_ = std::move(st);
  forward_ = true;
  active_ = true;
  pos_ = 0;
  if (row) readForwardRow();
  else endForward();
}

void Query::readForwardRow() {
  for (size_t i = 0; i < rows_.cells.size(); ++i) forwardStatement_->readColumn(int(i), rows_.cells[i]);
  // The row under the cursor is the last one read: eof() holds once the cursor passes it.
  rows_.rowCount = pos_ + 1;
}

void Query::endForward() {
  if (!forwardStatement_) return;
  forwardStatement_->reset();
  session_->giveStatement(translated_, std::move(forwardStatement_));
}

void Query::first() {
  if (forward_ && pos_ > 0) throw DbError("Forespørgslen læses kun forfra");
  pos_ = 0;
}

void Query::next() {
  if (pos_ >= rows_.rowCount) return;
  ++pos_;
  if (!forward_ || !forwardStatement_) return;
  if (forwardStatement_->step()) {
    readForwardRow();
  } else {
    for (Value& v : rows_.cells) v = Value::null();
    endForward();
  }
}

size_t Query::recordCount() const {
  if (forward_) throw DbError("Forespørgslen læses kun forfra");
  return rows_.rowCount;
}

void Query::execSql() {
  close();
  prepare();
  Statement st(*session_, translated_);
  st.bind(paramValues_);
  runStatement(*session_, st, [] {});
  // A table the statement changed (ALTER TABLE) has other columns from now on.
  if (translated_.rfind("ALTER", 0) == 0) session_->forgetColumns();
}

void Query::close() {
  endForward();
  forward_ = false;
  active_ = false;
  rows_ = RowSet{};
  pos_ = 0;
}

void Query::moveBy(long n) {
  if (forward_) throw DbError("Forespørgslen læses kun forfra");
  long p = long(pos_) + n;
  if (p < 0) p = 0;
  if (size_t(p) > rows_.rowCount) p = long(rows_.rowCount);
  pos_ = size_t(p);
}

int Query::indexOf(std::string_view name) const {
  for (size_t i = 0; i < rows_.names.size(); ++i)
    if (equalsIgnoreCase(rows_.names[i], name)) return int(i);
  return -1;
}

bool Query::hasField(std::string_view name) const { return indexOf(name) >= 0; }

size_t Query::fieldPosition(std::string_view name) const {
  int i = indexOf(name);
  if (i < 0) throw DbError("Field '" + std::string(name) + "' not found");
  return size_t(i);
}

Field Query::field(std::string_view name) const { return field(fieldPosition(name)); }

Field Query::field(size_t index) const {
  if (index >= rows_.names.size()) throw DbError("Field index out of range");
  if (eof()) return Field(rows_.names[index], rows_.kinds[index], Field::kNull);
  return Field(rows_.names[index], rows_.kinds[index], forward_ ? rows_.cells[index] : rows_.row(pos_)[index]);
}

// ---------------------------------------------------------------- Table

Table::Table(Session& session, std::string fileName) : session_(&session), table_(tableNameOfFile(fileName)) {}

void Table::loadColumns() {
  columns_.clear();
  kinds_.clear();
  for (const Session::ColumnInfo& c : session_->columnsOf(table_)) {
    columns_.push_back(c.name);
    kinds_.push_back(fieldKindOfDeclType(c.type));
  }
  if (columns_.empty()) throw DbError("Tabellen " + table_ + " findes ikke");
}

void Table::open() {
  if (session_->store().engine() != Engine::Sqlite || !openAtFirstRow()) {
    loadColumns();
    active_ = true;
    mode_ = Mode::Browse;
    moved_.clear();
    first();
  }
}

bool Table::openAtFirstRow() {
  // The statement that reads the first row names the table's columns and their declared
  // types: no look-up of the columns of their own. A table that is not there (the
  // statement cannot be prepared) is told by the look-up.
  std::optional<Statement> st;
  try {
    st.emplace(*session_, rowSql("", "ASC"));
  } catch (const DbError&) {
    return false;
  }
  bool found = false;
  // Stepped before its columns are read: a statement prepared before the table was made
  // anew is prepared again by its first step.
  session_->store().statementBracket([&] { found = st->step(); });
  EngineStatement& row = st->get();
  columns_.clear();
  kinds_.clear();
  for (int i = 1; i < row.columnCount(); ++i) {
    columns_.push_back(row.columnName(i));
    kinds_.push_back(row.columnKind(i));
  }
  if (columns_.empty()) return false;
  active_ = true;
  mode_ = Mode::Browse;
  moved_.clear();
  takeRow(row, found);
  return true;
}

void Table::close() {
  ahead_.clear();
  aheadAt_ = 0;
  active_ = false;
  eof_ = true;
  row_.clear();
  mode_ = Mode::Browse;
}

// The cursor's placeholders: "?" on SQLite, "$1".. on PostgreSQL (the SQL below is the
// engine's own, not the legacy dialect). The row key is SQLite's rowid or PostgreSQL's
// ctid, compared as its type.
namespace {

std::string rowKeyAt(Connection& db, int n) {
  return db.engine() == Engine::Postgres ? db.placeholder(n) + "::tid" : db.placeholder(n);
}

// The condition "after the row with the key given as the first parameter".
std::string afterRow(Connection& db) {
  return std::string(db.rowKey()) + (db.engine() == Engine::Postgres ? " > ?::tid" : " > ?");
}

// "a = ? AND b IS NULL": the placeholders of a WHERE clause numbered on the engine.
std::string numbered(Connection& db, const std::string& where, int& n) {
  std::string out;
  for (char c : where) {
    if (c == '?') {
      out += db.placeholder(++n);
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace

std::string Table::rowSql(const std::string& where, const char* order) const {
  Connection& db = session_->store();
  const std::string key = db.rowKey();
  int n = 0;
  std::string sql = "SELECT " + key + ", * FROM " + quoteIdent(table_);
  if (!where.empty()) sql += " WHERE " + numbered(db, where, n);
  sql += " ORDER BY " + key + " ";
  sql += order;
  sql += " LIMIT 1";
  return sql;
}

bool Table::fetch(const std::string& where, const std::vector<Value>& args, const char* order) {
  if (!active_) throw DbError("Tabellen " + table_ + " er ikke åben");
  ahead_.clear();
  aheadAt_ = 0;
  Connection& db = session_->store();
  Statement st(*session_, rowSql(where, order));
  st.bind(args);
  bool found = false;
  db.statementBracket([&] { found = st.step(); });
  return takeRow(st.get(), found);
}

bool Table::takeRow(EngineStatement& row, bool found) {
  if (!found) {
    eof_ = true;
    return false;
  }
  rowid_ = row.column(0);
  position_ = rowid_;
  row_.clear();
  for (size_t i = 0; i < columns_.size(); ++i) row_.push_back(row.column(int(i + 1)));
  eof_ = false;
  return true;
}

void Table::first() { fetch("", {}, "ASC"); }
void Table::last() { fetch("", {}, "DESC"); }
void Table::next() {
  if (eof_) return;
  if (session_->store().writeStamp() >= 0) {
    nextFromBatch();
    return;
  }
  // A row this cursor updated on PostgreSQL has a new ctid further on: it is not visited
  // again.
  do fetch(afterRow(session_->store()), {position_}, "ASC");
  while (!eof_ && rowid_.kind == Value::Kind::Text &&
         std::find(moved_.begin(), moved_.end(), rowid_.s) != moved_.end());
}

void Table::nextFromBatch() {
  // A walk over a table reads the rows after the cursor a batch at a time instead of one
  // statement per row. A batch serves only while the connection has changed no row since
  // it was read (an edit, a post, a delete through this or any cursor or query of the
  // session): then the rest is read again from the cursor's row.
  const long long stamp = session_->store().writeStamp();
  if (aheadAt_ >= ahead_.size() || stamp != aheadStamp_) {
    ahead_.clear();
    aheadAt_ = 0;
    Statement st(*session_, "SELECT rowid, * FROM " + quoteIdent(table_) + " WHERE rowid > ? ORDER BY rowid ASC LIMIT 32");
    st.bind({position_});
    session_->store().statementBracket([&] {
      while (st.step()) {
        std::vector<Value> row;
        row.reserve(columns_.size() + 1);
        for (size_t i = 0; i <= columns_.size(); ++i) row.push_back(st.get().column(int(i)));
        ahead_.push_back(std::move(row));
      }
    });
    aheadStamp_ = stamp;
  }
  if (aheadAt_ >= ahead_.size()) {
    eof_ = true;
    return;
  }
  std::vector<Value>& row = ahead_[aheadAt_++];
  rowid_ = std::move(row[0]);
  position_ = rowid_;
  row_.assign(std::make_move_iterator(row.begin() + 1), std::make_move_iterator(row.end()));
  eof_ = false;
}

bool Table::locate(std::string_view keyFields, const std::vector<std::string>& values, bool caseInsensitive) {
  std::vector<std::string> keys = splitKeys(keyFields);
  if (keys.size() != values.size()) throw DbError("Antal nøglefelter passer ikke med antal værdier");
  std::string where;
  std::vector<Value> args;
  for (size_t k = 0; k < keys.size(); ++k) {
    int i = requireIndex(keys[k]);
    if (k) where += " AND ";
    Value v = values[k].empty() ? Value::null() : valueForColumn(kinds_[i], values[k]);
    if (v.isNull()) {
      where += quoteIdent(columns_[i]) + " IS NULL";
      continue;
    }
    if (caseInsensitive && (kinds_[i] == FieldKind::Text || kinds_[i] == FieldKind::Unknown))
      where += "upper(" + quoteIdent(columns_[i]) + ") = upper(?)";
    else
      where += quoteIdent(columns_[i]) + " = ?";
    args.push_back(std::move(v));
  }
  bool found = fetch(where, args, "ASC");
  if (!found) {
    // A failed locate leaves the cursor where it was in the legacy engine; we stay
    // positioned nowhere but not at eof for callers that test the result only.
    eof_ = row_.empty();
  }
  return found;
}

bool Table::findKey(const std::vector<std::string>& values) {
  std::string keys = indexFields_.empty() ? columns_.at(0) : indexFields_;
  return locate(keys, values, false);
}

int Table::indexOf(std::string_view name) const {
  for (size_t i = 0; i < columns_.size(); ++i)
    if (equalsIgnoreCase(columns_[i], name)) return int(i);
  return -1;
}

int Table::requireIndex(std::string_view name) const {
  int i = indexOf(name);
  if (i < 0) throw DbError("Field '" + std::string(name) + "' not found");
  return i;
}

Field Table::field(std::string_view name) const { return field(size_t(requireIndex(name))); }

Field Table::field(size_t index) const {
  if (index >= columns_.size()) throw DbError("Field index out of range");
  if (mode_ != Mode::Browse) return Field(columns_[index], kinds_[index], buffer_[index]);
  if (eof_ && row_.empty()) return Field(columns_[index], kinds_[index], Field::kNull);
  return Field(columns_[index], kinds_[index], row_[index]);
}

void Table::edit() {
  if (eof_ && row_.empty()) throw DbError("Ingen post at rette i " + table_);
  mode_ = Mode::Edit;
  buffer_ = row_;
  changed_.assign(columns_.size(), false);
}

void Table::append() {
  if (!active_) throw DbError("Tabellen " + table_ + " er ikke åben");
  mode_ = Mode::Insert;
  buffer_.assign(columns_.size(), Value::null());
  changed_.assign(columns_.size(), false);
}

void Table::setField(std::string_view name, const std::string& text) {
  int i = requireIndex(name);
  setFieldValue(name, valueForColumn(kinds_[i], text));
}

void Table::setFieldValue(std::string_view name, Value value) {
  if (mode_ == Mode::Browse) throw DbError("Tabellen " + table_ + " er ikke i rettetilstand");
  int i = requireIndex(name);
  if (value.kind == Value::Kind::Text && value.s.empty()) value = Value::null();
  buffer_[i] = std::move(value);
  changed_[i] = true;
}

void Table::post() {
  Connection& db = session_->store();
  if (mode_ == Mode::Edit) {
    std::string sql = "UPDATE " + quoteIdent(table_) + " SET ";
    std::vector<Value> args;
    bool any = false;
    for (size_t i = 0; i < columns_.size(); ++i) {
      if (!changed_[i]) continue;
      if (any) sql += ", ";
      sql += quoteIdent(columns_[i]) + " = ?";
      args.push_back(buffer_[i]);
      any = true;
    }
    mode_ = Mode::Browse;
    if (!any) return;
    const bool postgres = db.engine() == Engine::Postgres;
    int n = int(args.size());
    sql += std::string(" WHERE ") + db.rowKey() + " = " + rowKeyAt(db, n + 1);
    if (postgres) sql += " RETURNING ctid";
    args.push_back(rowid_);
    int n2 = 0;
    sql = numbered(db, sql, n2);
    Statement st(*session_, sql);
    st.bind(args);
    bool updated = !postgres;
    runStatement(*session_, st, [&] {
      // The row's new address: an update writes a new version of the row.
      rowid_ = st.get().column(0);
      moved_.push_back(rowid_.s);
      updated = true;
    });
    if (!updated) throw DbError("Posten i " + table_ + " er ændret af en anden bruger");
    row_ = buffer_;
    return;
  }
  if (mode_ == Mode::Insert) {
    mode_ = Mode::Browse;
    appendRecord(buffer_);
  }
}

void Table::cancel() { mode_ = Mode::Browse; }

void Table::appendRecord(const std::vector<Value>& values) {
  if (!active_) throw DbError("Tabellen " + table_ + " er ikke åben");
  if (values.size() > columns_.size()) throw DbError("For mange værdier til " + table_);
  Connection& db = session_->store();
  std::string sql = "INSERT INTO " + quoteIdent(table_) + " (";
  std::string qs;
  std::vector<Value> args;
  for (size_t i = 0; i < values.size(); ++i) {
    if (i) { sql += ", "; qs += ", "; }
    sql += quoteIdent(columns_[i]);
    qs += db.placeholder(int(i + 1));
    Value v = values[i];
    if (v.kind == Value::Kind::Text) v = valueForColumn(kinds_[i], v.s);
    args.push_back(std::move(v));
  }
  sql += ") VALUES (" + qs + ")";
  if (values.empty()) sql = "INSERT INTO " + quoteIdent(table_) + " DEFAULT VALUES";
  sql += std::string(" RETURNING ") + db.rowKey();
  Statement st(*session_, sql);
  st.bind(args);
  runStatement(*session_, st, [&] { rowid_ = st.get().column(0); });
  row_ = args;
  row_.resize(columns_.size());
  eof_ = false;
}

void Table::deleteRecord() {
  if (eof_ && row_.empty()) throw DbError("Ingen post at slette i " + table_);
  Connection& db = session_->store();
  const std::string key = db.rowKey();
  Statement st(*session_, "DELETE FROM " + quoteIdent(table_) + " WHERE " + key + " = " + rowKeyAt(db, 1));
  st.bind({rowid_});
  runStatement(*session_, st, [] {});
  // The cursor moves to the following row, as after a delete in the legacy engine.
  if (!fetch(afterRow(db), {position_}, "ASC")) row_.clear();
}

// ---------------------------------------------------------------- batch copy

void batchCopyToScratch(Session& session, Query& source, const std::string& tableName) {
  Connection& db = session.store();
  const bool postgres = db.engine() == Engine::Postgres;
  std::string name = quoteIdent(tableNameOfFile(tableName));
  // SQLite's scratch tables live in the schema "temp"; PostgreSQL's in the session's own.
  db.exec(std::string("DROP TABLE IF EXISTS ") + (postgres ? "pg_temp." : "temp.") + name, "Kan ikke slette " + name);
  session.forgetColumns();
  const RowSet& rs = source.rows();
  std::string create = "CREATE TEMP TABLE " + name + " (";
  std::string insert = std::string("INSERT INTO ") + (postgres ? "pg_temp." : "temp.") + name + " VALUES (";
  for (size_t i = 0; i < rs.names.size(); ++i) {
    if (i) { create += ", "; insert += ", "; }
    create += quoteIdent(rs.names[i]);
    // PostgreSQL's columns have a type: the kind of the query's field, text where the
    // query does not say (as SQLite's columns without a type take any value).
    if (postgres) {
      const FieldKind kind = rs.kinds.size() > i ? rs.kinds[i] : FieldKind::Unknown;
      bool number = kind == FieldKind::Integer || kind == FieldKind::Boolean;
      if (kind == FieldKind::Unknown && rs.rowCount > 0) number = rs.row(0)[i].kind == Value::Kind::Integer;
      create += number ? " bigint" : kind == FieldKind::Float ? " double precision"
                                 : kind == FieldKind::Blob    ? " bytea"
                                                              : " text COLLATE \"C\"";
    }
    insert += db.placeholder(int(i + 1));
  }
  create += ")";
  insert += ")";
  db.exec(create, "Kan ikke danne " + name);
  Statement st(session, insert);
  std::vector<Value> row;
  for (size_t r = 0; r < rs.rowCount; ++r) {
    row.assign(rs.row(r), rs.row(r) + rs.names.size());
    st.get().reset();
    st.bind(row);
    try {
      db.statementBracket([&] { st.step(); });
    } catch (const RowProblem&) {
      // Row problems (a key twice, a value of the wrong kind) are skipped, as the batch
      // copy never stops on them; a depot that cannot be written (busy, disk full)
      // fails the copy instead of leaving it short.
    }
  }
}

}  // namespace data
