#include "tool/depot_copy.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "data/engine.h"
#include "data/error.h"
#include "data/location.h"
#include "data/schema.h"
#include "tool/depot_file.h"
#include "tool/paradox_bridge.h"

namespace tool {

namespace {
namespace fs = std::filesystem;

// A name as both engines read it exactly: in double quotes.
std::string quotedName(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

bool sameNames(const std::vector<data::Connection::ColumnInfo>& a,
               const std::vector<data::Connection::ColumnInfo>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!data::equalsIgnoreCase(a[i].name, b[i].name)) return false;
  return true;
}

bool hasColumn(const std::vector<data::Connection::ColumnInfo>& columns, const std::string& name) {
  for (const auto& c : columns)
    if (data::equalsIgnoreCase(c.name, name)) return true;
  return false;
}

// Gives the target's table the source's columns: a school's own column or one a page
// added is added, a column the source lacks (an older shape the pages still read) is
// dropped, so that the table keeps its indexes and triggers. Only when the order still
// differs is the table made anew in the source's shape.
void matchColumns(data::Connection& to, const std::string& table,
                  const std::vector<data::Connection::ColumnInfo>& columns) {
  auto present = to.columnsOf(table);
  if (sameNames(columns, present)) return;
  if (!present.empty()) {
    for (const auto& c : present)
      if (!hasColumn(columns, c.name))
        to.exec("ALTER TABLE " + quotedName(table) + " DROP COLUMN " + quotedName(c.name),
                "Kan ikke tilpasse tabellen " + table);
    for (const auto& c : columns)
      if (!hasColumn(present, c.name))
        to.exec("ALTER TABLE " + quotedName(table) + " ADD COLUMN " + quotedName(c.name) + " " +
                    data::columnTypeSql(to.engine(), c.type),
                "Kan ikke tilpasse tabellen " + table);
    present = to.columnsOf(table);
    if (sameNames(columns, present)) return;
    to.exec("DROP TABLE " + quotedName(table), "Kan ikke erstatte tabellen " + table);
  }
  std::string create = "CREATE TABLE " + quotedName(table) + " (";
  for (size_t i = 0; i < columns.size(); ++i)
    create += (i ? ", " : "") + quotedName(columns[i].name) + " " + data::columnTypeSql(to.engine(), columns[i].type);
  to.exec(create + ")", "Kan ikke lave tabellen " + table);
}

// SQLite keeps whatever a column is given; PostgreSQL keeps only numbers in a number
// column. A text that is no number stops the copy rather than arriving as nothing.
bool isNumberText(const std::string& text) {
  if (text.empty()) return false;
  char* end = nullptr;
  std::strtod(text.c_str(), &end);
  return end && *end == '\0';
}

// The engine's own bookkeeping, which each engine keeps in its own way: never copied.
bool isBookkeeping(const std::string& table) { return table == "wm_schema"; }

// A database that holds tables already is a depot (or something else): replaced only when told.
void refuseFilledDatabase(data::Connection& db, const std::string& to, bool force) {
  if (!force && !db.tableNames().empty())
    throw DepotExists(data::locationForDisplay(to) + " holds tables already; use --force to replace them");
}

// The first schema a search_path names ("skole1" of "skole1, public"; "$user" is the
// role's own name), as PostgreSQL reads the list: unquoted names in lower case.
std::string firstSchemaOf(const std::string& searchPath, const std::string& user) {
  size_t i = searchPath.find_first_not_of(" \t");
  if (i == std::string::npos) return {};
  std::string name;
  if (searchPath[i] == '"') {
    for (++i; i < searchPath.size(); ++i) {
      if (searchPath[i] == '"') {
        if (i + 1 < searchPath.size() && searchPath[i + 1] == '"') ++i;
        else break;
      }
      name += searchPath[i];
    }
    return name;
  }
  for (; i < searchPath.size() && searchPath[i] != ',' && searchPath[i] != ' ' && searchPath[i] != '\t'; ++i)
    name += char(std::tolower(static_cast<unsigned char>(searchPath[i])));
  return name == "$user" ? user : name;
}

// A connection string may give a school a schema of its own in a shared database
// (options=-csearch_path=skole1). When that schema is missing it is made here, owned by
// the role that connects, so that init, demo, import and copy need no step by hand.
void makeSchemaOfSearchPath(data::Connection& db) {
  auto st = db.prepare("SELECT (current_schema() IS NULL)::int, current_setting('search_path'), session_user");
  if (!st->step() || st->column(0).i == 0) return;
  const std::string schema = firstSchemaOf(st->column(1).s, st->column(2).s);
  if (schema.empty()) throw data::DbError("the connection's search_path names no schema to make the depot in");
  db.exec("CREATE SCHEMA IF NOT EXISTS " + quotedName(schema), "Kan ikke lave skemaet " + schema);
}

std::unique_ptr<data::Connection> openSource(const std::string& from) {
  if (data::isPostgresLocation(from)) return data::openPostgres(from);
  const fs::path file = fs::path(from) / kDepotFileName;
  if (!fs::exists(file)) throw data::DbError(from + " holds no depot (no " + std::string(kDepotFileName) + ")");
  return data::openSqliteFile(file.string(), false);
}

}  // namespace

long long copyTable(data::Connection& from, data::Connection& to, const std::string& table) {
  const auto columns = from.columnsOf(table);
  if (columns.empty()) return 0;
  matchColumns(to, table, columns);
  // The target's names as it spells them; its kinds decide which values must be numbers.
  const auto target = to.columnsOf(table);
  std::vector<bool> numeric;
  for (const auto& c : target)
    numeric.push_back(to.engine() == data::Engine::Postgres &&
                      (c.type == "INTEGER" || c.type == "REAL" || c.type == "BOOLEAN"));
  to.exec("DELETE FROM " + quotedName(table), "Kan ikke tømme tabellen " + table);
  std::string names, targetNames, marks;
  for (size_t i = 0; i < columns.size(); ++i) {
    names += (i ? ", " : "") + quotedName(columns[i].name);
    targetNames += (i ? ", " : "") + quotedName(target[i].name);
    marks += (i ? ", " : "") + to.placeholder(int(i) + 1);
  }
  // In storage order; a table without a row key (SQLite's WITHOUT ROWID) in key order.
  std::unique_ptr<data::EngineStatement> read;
  try {
    read = from.prepare("SELECT " + names + " FROM " + quotedName(table) + " ORDER BY " + from.rowKey());
  } catch (const data::DbError&) {
    read = from.prepare("SELECT " + names + " FROM " + quotedName(table));
  }
  auto write = to.prepare("INSERT INTO " + quotedName(table) + " (" + targetNames + ") VALUES (" + marks + ")");
  long long rows = 0;
  std::vector<data::Value> values(columns.size());
  while (read->step()) {
    for (size_t i = 0; i < columns.size(); ++i) {
      values[i] = read->column(int(i));
      if (i < numeric.size() && numeric[i] && values[i].kind == data::Value::Kind::Text && !isNumberText(values[i].s))
        throw data::DbError(table + "." + columns[i].name + " holds the text \"" + values[i].s + "\" in row " +
                            std::to_string(rows + 1) + ", where PostgreSQL keeps numbers only; nothing is copied");
    }
    write->reset();
    write->bind(values);
    while (write->step()) {
    }
    ++rows;
  }
  return rows;
}

void followCounters(data::Connection& to) {
  if (to.engine() != data::Engine::Postgres) return;
  // Numbers the depot hands out itself (the audit rows') follow on from the copied rows,
  // and a table made here in the source's shape is watched by the audit trail too.
  to.exec("DO $$ DECLARE r record; BEGIN\n"
          "FOR r IN SELECT c.relname, a.attname, pg_get_serial_sequence(quote_ident(c.relname), a.attname) AS seq\n"
          "    FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid\n"
          "    WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind = 'r' AND a.attnum > 0\n"
          "      AND NOT a.attisdropped AND pg_get_serial_sequence(quote_ident(c.relname), a.attname) IS NOT NULL LOOP\n"
          "  EXECUTE format('SELECT setval(%L, coalesce((SELECT max(%I) FROM %I), 0) + 1, false)',\n"
          "                 r.seq, r.attname, r.relname);\n"
          "END LOOP; END $$",
          "Kan ikke stille depotets tællere");
  to.exec("SELECT wm_watch_tables()", "Kan ikke overvåge depotets tabeller");
}

namespace {

// Copies every row of every table of `from` into `to`, which holds the newest schema,
// inside the caller's transaction on `to`. Tables come in name order, the change records
// (wm_*) last, so that what the loans' triggers note on the way is overwritten by the
// source's own record. A table whose columns differ from the schema's (a school's own
// column, an older shape the pages still read) gets the source's columns.
void copyRows(data::Connection& from, data::Connection& to, std::ostream& out) {
  std::vector<std::string> tables;
  for (const std::string& t : from.tableNames())
    if (!isBookkeeping(t)) tables.push_back(t);
  std::stable_partition(tables.begin(), tables.end(), [](const std::string& t) { return t.rfind("wm_", 0) != 0; });
  long long total = 0;
  for (const std::string& table : tables) {
    if (from.columnsOf(table).empty()) continue;
    const long long rows = copyTable(from, to, table);
    total += rows;
    out << "  " << table << ": " << rows << (rows == 1 ? " row" : " rows") << "\n";
  }
  followCounters(to);
  out << tables.size() << " tables, " << total << " rows\n";
}

}  // namespace

// The pages date the loans' last change by the record the triggers keep, and on a SQLite
// depot without one by the depot file's time. A database has no file: the copy records
// that time, so that the pages show the same date after the move.
void keepLoansDate(data::Connection& to, time_t fileTime, std::ostream& out) {
  auto recorded = to.prepare("SELECT 1 FROM wm_changes WHERE tabel = 'ud2'");
  if (recorded->step()) return;
  std::tm tm{};
  localtime_r(&fileTime, &tm);
  char moment[24];
  std::strftime(moment, sizeof moment, "%Y-%m-%d %H:%M:%S", &tm);
  auto insert = to.prepare("INSERT INTO wm_changes (tabel, changed) VALUES ('ud2', " + to.placeholder(1) + ")");
  insert->bind({data::Value::text(moment)});
  while (insert->step()) {
  }
  out << "  wm_changes: the loans' last change (" << moment << ") taken from the depot file's time\n";
}

void copyDepot(const std::string& from, const std::string& to, bool force, std::ostream& out) {
  // Read before the source is opened: opening may touch the file.
  struct stat sourceFile;
  const bool sourceHasFile = !data::isPostgresLocation(from) &&
                             ::stat((fs::path(from) / kDepotFileName).c_str(), &sourceFile) == 0;
  std::unique_ptr<data::Connection> source = openSource(from);
  const data::SchemaUpgrade upgrade = data::upgradeSchema(*source);
  if (upgrade.to == 0) throw data::DbError(data::locationForDisplay(from) + " holds no depot");
  out << "Copying the depot " << data::locationForDisplay(from) << " to " << data::locationForDisplay(to) << "\n";
  // One consistent state of the source: pages that write meanwhile wait or come after.
  source->beginDeferred();

  if (data::isPostgresLocation(to)) {
    std::unique_ptr<data::Connection> target = data::openPostgres(to);
    target->beginWrite();
    try {
      makeSchemaOfSearchPath(*target);
      refuseFilledDatabase(*target, to, force);
      const std::vector<std::string> present = target->tableNames();
      for (const std::string& table : present)
        target->exec("DROP TABLE IF EXISTS " + quotedName(table) + " CASCADE", "Kan ikke fjerne tabellen " + table);
      data::createSchema(*target);
      copyRows(*source, *target, out);
      if (sourceHasFile) keepLoansDate(*target, sourceFile.st_mtime, out);
      target->commit();
    } catch (...) {
      target->rollback();
      source->rollback();
      throw;
    }
    source->rollback();
    return;
  }

  try {
    copyIntoFolder(*source, to, force, out);
  } catch (...) {
    source->rollback();
    throw;
  }
  source->rollback();
}

void copyIntoFolder(data::Connection& source, const fs::path& dir, bool force, std::ostream& out) {
  // The depot is made beside the old one and takes its place when complete.
  std::error_code error;
  fs::create_directories(dir, error);
  if (error) throw data::DbError("cannot create " + dir.string() + ": " + error.message());
  const fs::path file = dir / kDepotFileName;
  if (fs::exists(file) && !force) throw DepotExists(file.string() + " exists already; use --force to replace it");
  const fs::path made = dir / (std::string(kDepotFileName) + ".copy-" + std::to_string(::getpid()));
  try {
    {
      Depot depot = createDepotFile(made);
      // The bridge's record of the desktop's files keeps its keys (webmuno refresh relies on them).
      if (!source.columnsOf("wm_paradox_files").empty()) ensureBridgeRecord(depot.handle());
      std::unique_ptr<data::Connection> target = data::borrowSqlite(depot.handle());
      target->beginWrite();
      try {
        copyRows(source, *target, out);
        target->commit();
      } catch (...) {
        target->rollback();
        throw;
      }
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) fs::remove(file.string() + suffix, error);
    fs::rename(made, file);
  } catch (...) {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(made.string() + suffix, error);
    throw;
  }
}

bool isDatabase(const std::string& to) { return data::isPostgresLocation(to); }

ScratchFolder::ScratchFolder() {
  std::string pattern = (fs::temp_directory_path() / "webmuno-make-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw data::DbError("cannot make a temporary folder in " + fs::temp_directory_path().string());
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void makeThenCopy(const std::string& to, bool force, std::ostream& out,
                  const std::function<void(const fs::path&)>& make) {
  refuseFilledDatabase(*data::openPostgres(to), to, force);
  const ScratchFolder folder;
  make(folder.path());
  copyDepot(folder.path().string(), to, force, out);
}

}  // namespace tool
