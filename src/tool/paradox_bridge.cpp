// Import, refresh and export between the desktop system's Paradox tables and the depot.
//
// A desktop table is first read whole into a staging table of the connection (temp.px_T,
// with the depot table's columns and types, plus `wm_pos`, the row's place in the file),
// so that a damaged file stops the work before anything is written. Then, in one
// transaction, the staged rows replace or are merged into the depot table by the rules of
// ownership.cpp. Tables and columns are matched by name without regard to case; a column
// the depot does not know is added to its table under the desktop's name.
//
// The depot remembers, per desktop table, the file it came from with its time and size
// (wm_paradox_files), so that a refresh that finds no file changed reads nothing, and the
// values of the web's columns as the desktop last had them (wm_paradox_base), so that a
// refresh can tell a change made on the web from one made on the desktop.
#include "tool/paradox_bridge.h"

#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/error.h"
#include "data/schema.h"
#include "tool/depot_file.h"
#include "tool/ownership.h"
#include "tool/paradox.h"

namespace tool {
namespace fs = std::filesystem;

namespace {

constexpr int kProgressEvery = 10000;    // rows between progress lines of a big table
constexpr int kRefreshBusyMs = 60000;    // how long a refresh waits for a web request's write
constexpr int kExportCodePage = 1252;    // the code page of exported tables (Windows, Danish)
constexpr int kMaxAlpha = 255;           // longer text is exported as a memo

// ------------------------------------------------------------------ small helpers

// Folds a table or column name for matching: ASCII and the Latin-1 letters of UTF-8
// (Æ Ø Å É ...) to lower case.
std::string foldName(std::string_view name) {
  std::string out(name);
  for (size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (c >= 'A' && c <= 'Z') out[i] = char(c + 32);
    if (c == 0xC3 && i + 1 < out.size()) {
      unsigned char d = static_cast<unsigned char>(out[i + 1]);
      if (d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = char(d + 0x20);
      ++i;
    }
  }
  return out;
}

std::string ident(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

void exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return;
  std::string text = message ? message : sqlite3_errmsg(db);
  sqlite3_free(message);
  throw data::DbError(text + " (in: " + sql.substr(0, 200) + ")");
}

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st_, nullptr) != SQLITE_OK)
      throw data::DbError(std::string(sqlite3_errmsg(db)) + " (in: " + sql.substr(0, 200) + ")");
  }
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return st_; }
  bool step() {
    const int rc = sqlite3_step(st_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw data::DbError(sqlite3_errmsg(db_));
  }
  void reset() {
    sqlite3_reset(st_);
    sqlite3_clear_bindings(st_);
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

int64_t countOf(sqlite3* db, const std::string& sql) {
  Statement st(db, sql);
  return st.step() ? sqlite3_column_int64(st.get(), 0) : 0;
}

struct Column {
  std::string name;
  std::string type;  // the declared type word (INTEGER, REAL, TEXT, BLOB, DATE, DATETIME, BOOLEAN)
};

std::vector<Column> depotColumns(sqlite3* db, const std::string& table) {
  Statement st(db, "PRAGMA main.table_info(" + ident(table) + ")");
  std::vector<Column> columns;
  while (st.step()) {
    const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1));
    const auto* type = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 2));
    columns.push_back({name ? name : "", type ? type : ""});
  }
  return columns;
}

// The declared type a column of the desktop's own gets in the depot.
std::string declaredTypeOf(px::TypeKind type) {
  switch (type) {
    case px::TypeKind::kDate: return "DATE";
    case px::TypeKind::kTimestamp: return "DATETIME";
    case px::TypeKind::kShort:
    case px::TypeKind::kLong:
    case px::TypeKind::kAutoIncrement: return "INTEGER";
    case px::TypeKind::kNumber:
    case px::TypeKind::kCurrency:
    case px::TypeKind::kBcd: return "REAL";
    case px::TypeKind::kLogical: return "BOOLEAN";
    case px::TypeKind::kBlob:
    case px::TypeKind::kGraphic:
    case px::TypeKind::kOle:
    case px::TypeKind::kBytes: return "BLOB";
    default: return "TEXT";
  }
}

std::string dayMonthYear(const std::string& iso) {
  return iso.substr(8, 2) + "-" + iso.substr(5, 2) + "-" + iso.substr(0, 4) + iso.substr(10);
}

// Binds a desktop value in the form its depot column keeps: dates as ISO text, except in
// a text column, where the pages keep dates as dd-mm-yyyy.
void bindCell(sqlite3_stmt* st, int position, const px::Cell& cell, const std::string& type) {
  using Kind = px::Cell::Kind;
  const bool textColumn = strcasecmp(type.c_str(), "TEXT") == 0;
  std::string text;
  switch (cell.kind) {
    case Kind::kNull:
      sqlite3_bind_null(st, position);
      return;
    case Kind::kInteger:
    case Kind::kLogical:
      sqlite3_bind_int64(st, position, cell.integer);
      return;
    case Kind::kReal:
      sqlite3_bind_double(st, position, cell.real);
      return;
    case Kind::kBlob:
      sqlite3_bind_blob(st, position, cell.bytes.data(), int(cell.bytes.size()), SQLITE_TRANSIENT);
      return;
    case Kind::kText:
      if (cell.bytes.empty()) {
        sqlite3_bind_null(st, position);
        return;
      }
      text = cell.bytes;
      break;
    case Kind::kDate:
      text = px::isoDate(cell.integer);
      if (textColumn) text = dayMonthYear(text);
      break;
    case Kind::kTimestamp:
      text = px::isoTimestamp(cell.real);
      if (strcasecmp(type.c_str(), "DATE") == 0) text = text.substr(0, 10);
      if (textColumn) text = dayMonthYear(text);
      break;
    case Kind::kTime:
      text = px::isoTime(cell.integer);
      break;
  }
  sqlite3_bind_text(st, position, text.data(), int(text.size()), SQLITE_TRANSIENT);
}

// ------------------------------------------------------------------ the desktop's files

struct FileStamp {
  int64_t mtime = -1, size = -1, memoMtime = -1, memoSize = -1;
  bool operator==(const FileStamp&) const = default;
};

// A table file's modification time (nanoseconds since 1970) and size, and its memo file's.
FileStamp stampOf(const fs::path& file) {
  FileStamp stamp;
  struct stat info;
  if (::stat(file.c_str(), &info) == 0) {
    stamp.mtime = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.size = int64_t(info.st_size);
  }
  if (::stat(px::memoFileOf(file).c_str(), &info) == 0) {
    stamp.memoMtime = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.memoSize = int64_t(info.st_size);
  }
  return stamp;
}

// The Paradox tables of a directory by folded table name ("bog2" -> .../Bog2.DB).
std::map<std::string, fs::path> desktopFiles(const fs::path& dir) {
  std::error_code error;
  if (!fs::is_directory(dir, error)) throw std::runtime_error(dir.string() + " is not a directory");
  std::map<std::string, fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    if (!entry.is_regular_file()) continue;
    const fs::path& path = entry.path();
    if (foldName(path.extension().string()) == ".db") files[foldName(path.stem().string())] = path;
  }
  if (error) throw std::runtime_error("cannot read " + dir.string() + ": " + error.message());
  return files;
}

// The desktop system's tables of the depot, in the depot's order.
std::vector<std::string> depotTables(sqlite3* db) {
  Statement st(db, "SELECT name FROM main.sqlite_master WHERE type = 'table' ORDER BY rowid");
  std::vector<std::string> tables;
  while (st.step()) {
    const std::string name = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0));
    if (ownershipOf(name)) tables.push_back(name);
  }
  return tables;
}

// The bridge's own record in the depot.
void ensureBridgeTables(sqlite3* db) {
  exec(db,
       "CREATE TABLE IF NOT EXISTS wm_paradox_files (tabel TEXT PRIMARY KEY, file TEXT, mtime INTEGER, "
       "size INTEGER, memo_mtime INTEGER, memo_size INTEGER);"
       "CREATE TABLE IF NOT EXISTS wm_paradox_base (tabel TEXT, key TEXT, nr INTEGER, web_values TEXT, "
       "PRIMARY KEY (tabel, key, nr)) WITHOUT ROWID");
}

struct Recorded {
  std::string file;
  FileStamp stamp;
};

std::map<std::string, Recorded> recordedFiles(sqlite3* db) {
  std::map<std::string, Recorded> recorded;
  Statement st(db, "SELECT tabel, file, mtime, size, memo_mtime, memo_size FROM wm_paradox_files");
  while (st.step()) {
    Recorded r;
    r.file = reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 1));
    r.stamp = {sqlite3_column_int64(st.get(), 2), sqlite3_column_int64(st.get(), 3),
               sqlite3_column_int64(st.get(), 4), sqlite3_column_int64(st.get(), 5)};
    recorded[reinterpret_cast<const char*>(sqlite3_column_text(st.get(), 0))] = r;
  }
  return recorded;
}

// ------------------------------------------------------------------ staging

struct Staged {
  std::string table;
  fs::path file;
  FileStamp stamp;
  int rowsRead = 0;
  int codePage = 0;
  bool encrypted = false;
  std::vector<Column> extras;        // the desktop's columns the depot table lacks
  std::vector<std::string> columns;  // the staging table's columns (wm_pos aside)
  std::string staging() const { return "temp." + ident("px_" + table); }
};

// Reads a desktop table whole into its staging table. Throws px::FormatError, writing
// nothing to the depot, when the file is damaged.
Staged stage(sqlite3* db, const std::string& table, const fs::path& file, std::ostream& progress) {
  Staged s;
  s.table = table;
  s.file = file;
  s.stamp = stampOf(file);
  px::TableReader reader(file);
  s.rowsRead = reader.recordCount();
  s.codePage = reader.codePage();
  s.encrypted = reader.encrypted();

  std::vector<Column> targets = depotColumns(db, table);
  std::vector<size_t> targetOf;
  for (const px::FieldSpec& field : reader.fields()) {
    size_t found = targets.size();
    for (size_t i = 0; i < targets.size(); ++i)
      if (foldName(targets[i].name) == foldName(field.name)) found = i;
    if (found == targets.size()) {
      targets.push_back({field.name, declaredTypeOf(field.type)});
      s.extras.push_back(targets.back());
    }
    targetOf.push_back(found);
  }
  std::string create = "CREATE TEMP TABLE " + ident("px_" + table) + " (wm_pos INTEGER";
  for (const Column& c : targets) {
    create += ", " + ident(c.name) + " " + c.type;
    s.columns.push_back(c.name);
  }
  exec(db, "DROP TABLE IF EXISTS " + s.staging());
  exec(db, create + ")");

  std::string insert = "INSERT INTO " + s.staging() + " (wm_pos";
  std::string marks = "?";
  for (size_t target : targetOf) {
    insert += ", " + ident(targets[target].name);
    marks += ", ?";
  }
  Statement st(db, insert + ") VALUES (" + marks + ")");
  const bool big = s.rowsRead > kProgressEvery;
  for (int i = 0; i < s.rowsRead; ++i) {
    const std::vector<px::Cell> cells = reader.record(i);
    sqlite3_bind_int(st.get(), 1, i + 1);
    for (size_t f = 0; f < cells.size(); ++f) bindCell(st.get(), int(f) + 2, cells[f], targets[targetOf[f]].type);
    st.step();
    st.reset();
    if (big && (i + 1) % kProgressEvery == 0)
      progress << "  " << table << ": " << (i + 1) << " of " << s.rowsRead << " rows read" << std::endl;
  }
  return s;
}

void addExtraColumns(sqlite3* db, const Staged& s) {
  const std::vector<Column> existing = depotColumns(db, s.table);
  for (const Column& extra : s.extras) {
    bool present = false;
    for (const Column& c : existing) present = present || foldName(c.name) == foldName(extra.name);
    if (!present) exec(db, "ALTER TABLE main." + ident(s.table) + " ADD COLUMN " + ident(extra.name) + " " + extra.type);
  }
}

std::string columnList(const std::vector<std::string>& columns, const std::string& prefix = "") {
  std::string out;
  for (const std::string& c : columns) out += (out.empty() ? "" : ", ") + prefix + ident(c);
  return out;
}

// The depot table's rows become the staged rows; a row whose key the table holds
// already (a unique index) is skipped. Returns the rows written.
int64_t replaceRows(sqlite3* db, const Staged& s) {
  exec(db, "DELETE FROM main." + ident(s.table));
  exec(db, "INSERT OR IGNORE INTO main." + ident(s.table) + " (" + columnList(s.columns) + ") SELECT " +
               columnList(s.columns) + " FROM " + s.staging() + " ORDER BY wm_pos");
  return sqlite3_changes(db);
}

std::string keyOf(const TableOwnership& own, const std::string& alias) {
  std::string out = "json_array(";
  for (size_t i = 0; i < own.key.size(); ++i) out += (i ? ", " : "") + alias + "." + ident(own.key[i]);
  return out + ")";
}

std::string webValuesOf(const TableOwnership& own, const std::string& alias) {
  std::string out = "json_array(";
  for (size_t i = 0; i < own.webColumns.size(); ++i)
    out += (i ? ", " : "") + alias + "." + ident(own.webColumns[i].name);
  return out + ")";
}

// Remembers the desktop's values of the web's columns, for the next refresh to compare.
void rememberBase(sqlite3* db, const TableOwnership& own, const Staged& s) {
  exec(db, "DELETE FROM main.wm_paradox_base WHERE tabel = " + literal(own.table));
  exec(db, "INSERT OR IGNORE INTO main.wm_paradox_base (tabel, key, nr, web_values) SELECT " + literal(own.table) +
               ", wm_key, row_number() OVER (PARTITION BY wm_key ORDER BY wm_pos), " + webValuesOf(own, "p") +
               " FROM (SELECT *, " + keyOf(own, "x") + " AS wm_key FROM " + s.staging() + " x) p");
}

void rememberStamp(sqlite3* db, const std::string& table, const fs::path& file, const FileStamp& stamp) {
  Statement st(db,
               "INSERT OR REPLACE INTO main.wm_paradox_files (tabel, file, mtime, size, memo_mtime, memo_size) "
               "VALUES (?, ?, ?, ?, ?, ?)");
  sqlite3_bind_text(st.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
  const std::string path = fs::absolute(file).lexically_normal().string();
  sqlite3_bind_text(st.get(), 2, path.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int64(st.get(), 3, stamp.mtime);
  sqlite3_bind_int64(st.get(), 4, stamp.size);
  sqlite3_bind_int64(st.get(), 5, stamp.memoMtime);
  sqlite3_bind_int64(st.get(), 6, stamp.memoSize);
  st.step();
}

struct MergeCounts {
  int64_t written = 0;
  int64_t webRows = 0;    // rows added on the web, kept
  int64_t webValues = 0;  // values changed on the web, kept over the desktop's
};

// Merges the staged rows of a shared table into the depot table by the rules of
// ownership.cpp: desktop columns from the desktop, web columns from whichever side
// changed them since the last refresh (the web when both did), rows added on the web kept
// until the desktop has their key.
MergeCounts mergeShared(sqlite3* db, const TableOwnership& own, const Staged& s) {
  const std::string table = ident(s.table);
  std::vector<std::string> columns;
  for (const Column& c : depotColumns(db, s.table)) columns.push_back(c.name);

  exec(db, "DROP TABLE IF EXISTS temp.wm_p; DROP TABLE IF EXISTS temp.wm_c; DROP TABLE IF EXISTS temp.wm_b;"
           "DROP TABLE IF EXISTS temp.wm_merged");
  exec(db, "CREATE TEMP TABLE wm_p AS SELECT *, row_number() OVER (PARTITION BY wm_key ORDER BY wm_pos) AS wm_nr "
           "FROM (SELECT *, " + keyOf(own, "x") + " AS wm_key FROM " + s.staging() + " x)");
  exec(db, "CREATE TEMP TABLE wm_c AS SELECT *, row_number() OVER (PARTITION BY wm_key ORDER BY wm_rowid) AS wm_nr "
           "FROM (SELECT rowid AS wm_rowid, *, " + keyOf(own, "x") + " AS wm_key FROM main." + table + " x)");
  exec(db, "CREATE TEMP TABLE wm_b AS SELECT key AS wm_key, nr AS wm_nr, web_values FROM main.wm_paradox_base "
           "WHERE tabel = " + literal(own.table));
  exec(db, "CREATE INDEX temp.wm_p_key ON wm_p (wm_key, wm_nr); CREATE INDEX temp.wm_c_key ON wm_c (wm_key, wm_nr);"
           "CREATE INDEX temp.wm_b_key ON wm_b (wm_key, wm_nr)");

  // The desktop's rows, with the web's changes to its columns.
  std::string desktopRows = "SELECT ";
  std::string webWon = "0";
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::string col = ident(columns[i]);
    std::string value = "p." + col;
    for (size_t w = 0; w < own.webColumns.size(); ++w) {
      if (foldName(own.webColumns[w].name) != foldName(columns[i])) continue;
      std::string changedOnWeb = "(b.wm_key IS NOT NULL AND c.wm_rowid IS NOT NULL AND c." + col +
                                 " IS NOT json_extract(b.web_values, '$[" + std::to_string(w) + "]'))";
      if (!own.webColumns[w].desktopWinsWhen.empty())
        changedOnWeb = "(" + changedOnWeb + " AND NOT coalesce(" + std::string(own.webColumns[w].desktopWinsWhen) +
                       ", 0))";
      value = "CASE WHEN " + changedOnWeb + " THEN c." + col + " ELSE p." + col + " END";
      webWon += " + " + changedOnWeb;
    }
    desktopRows += value + " AS " + col + ", ";
  }
  desktopRows += "0 AS wm_part, p.wm_pos AS wm_order, (" + webWon +
                 ") AS wm_web_values FROM wm_p p LEFT JOIN wm_b b ON b.wm_key = p.wm_key AND b.wm_nr = p.wm_nr "
                 "LEFT JOIN wm_c c ON c.wm_key = p.wm_key AND c.wm_nr = p.wm_nr "
                 // a row the web removed since the last refresh stays removed
                 "WHERE NOT (b.wm_key IS NOT NULL AND c.wm_rowid IS NULL)";
  // The rows added on the web that the desktop has not taken over.
  const std::string webRows =
      "SELECT " + columnList(columns, "c.") + ", 1, c.wm_rowid, 0 FROM wm_c c "
      "WHERE NOT EXISTS (SELECT 1 FROM wm_b b WHERE b.wm_key = c.wm_key AND b.wm_nr = c.wm_nr) "
      "AND NOT EXISTS (SELECT 1 FROM wm_p p WHERE p.wm_key = c.wm_key AND p.wm_nr = c.wm_nr)";
  exec(db, "CREATE TEMP TABLE wm_merged AS " + desktopRows + " UNION ALL " + webRows);

  MergeCounts counts;
  counts.webRows = countOf(db, "SELECT count(*) FROM temp.wm_merged WHERE wm_part = 1");
  counts.webValues = countOf(db, "SELECT coalesce(sum(wm_web_values), 0) FROM temp.wm_merged");
  exec(db, "DELETE FROM main." + table);
  exec(db, "INSERT OR IGNORE INTO main." + table + " (" + columnList(columns) + ") SELECT " + columnList(columns) +
               " FROM temp.wm_merged ORDER BY wm_part, wm_order");
  counts.written = sqlite3_changes(db);
  exec(db, "DROP TABLE temp.wm_p; DROP TABLE temp.wm_c; DROP TABLE temp.wm_b; DROP TABLE temp.wm_merged");
  return counts;
}

// ------------------------------------------------------------------ the report

std::string padded(const std::string& text, size_t width) {
  size_t characters = 0;
  for (char c : text) characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return text + std::string(characters < width ? width - characters : 1, ' ');
}

std::string describeFile(const Staged& s) {
  std::string out = s.file.filename().string();
  if (s.codePage) out += ", code page " + std::to_string(s.codePage);
  if (s.encrypted) out += ", encrypted";
  return out;
}

std::string extrasNote(const Staged& s) {
  if (s.extras.empty()) return "";
  std::string out = "; columns of its own kept: ";
  for (size_t i = 0; i < s.extras.size(); ++i) out += (i ? ", " : "") + s.extras[i].name;
  return out;
}

std::string skippedNote(const Staged& s, int64_t written) {
  if (written >= s.rowsRead) return "";
  return " (" + std::to_string(s.rowsRead - written) + " repeating a key of the depot's skipped)";
}

// Notes on the hand-over from the school systems when the depot has no code for it.
void noteSchoolSystemCodes(sqlite3* db, std::ostream& out) {
  if (countOf(db, "SELECT count(*) FROM main.webparam WHERE trim(coalesce(lectiokode, '')) <> ''") == 0)
    out << "The depot has no school-system code (webparam.lectiokode): the hand-over from Lectio and Ludus "
           "stays closed until the school sets one.\n";
  if (countOf(db, "SELECT count(*) FROM main.ftp WHERE trim(coalesce(LMS_sign, '')) <> ''") == 0)
    out << "The depot has no Ludus signature (ftp.LMS_sign): the hand-over from Ludus stays closed until the "
           "school sets one.\n";
}

void removeDepotFiles(const fs::path& file) {
  std::error_code ignored;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(file.string() + suffix, ignored);
}

// The desktop's tables whose file, time or size changed since the last import or refresh;
// a table whose file is gone from the directory is noted on `report` and left as it was.
std::vector<std::pair<std::string, fs::path>> changedTables(sqlite3* db, const std::map<std::string, fs::path>& files,
                                                            std::ostream& report) {
  const std::map<std::string, Recorded> recorded = recordedFiles(db);
  std::vector<std::pair<std::string, fs::path>> changed;
  for (const std::string& table : depotTables(db)) {
    const TableOwnership* own = ownershipOf(table);
    if (own->owner == OwnerKind::kScratch) continue;
    const auto found = files.find(foldName(table));
    const auto before = recorded.find(table);
    if (found == files.end()) {
      if (before != recorded.end())
        report << "  " << padded(table, 16) << fs::path(before->second.file).filename().string()
               << " is gone from the directory: left as it was\n";
      continue;
    }
    const bool same = before != recorded.end() &&
                      before->second.file == fs::absolute(found->second).lexically_normal().string() &&
                      before->second.stamp == stampOf(found->second);
    if (!same) changed.push_back({table, found->second});
  }
  return changed;
}

}  // namespace

void ensureBridgeRecord(sqlite3* db) { ensureBridgeTables(db); }

bool reportNothingChanged(const fs::path& paradoxDir, sqlite3* db, std::ostream& out) {
  std::ostringstream report;
  if (!changedTables(db, desktopFiles(paradoxDir), report).empty()) return false;
  out << "Nothing changed in " << paradoxDir.string() << " since the last refresh\n" << report.str();
  return true;
}

// ------------------------------------------------------------------ import

void importParadox(const fs::path& paradoxDir, const fs::path& depotDir, bool force, std::ostream& out,
                   std::ostream& progress) {
  std::map<std::string, fs::path> files = desktopFiles(paradoxDir);
  const fs::path target = depotDir / kDepotFileName;
  if (fs::exists(target) && !force)
    throw DepotExists(target.string() + " exists already; use --force to replace it");

  std::error_code error;
  const bool madeDir = !fs::exists(depotDir);
  fs::create_directories(depotDir, error);
  if (error) throw std::runtime_error("cannot create " + depotDir.string() + ": " + error.message());
  // The depot is built beside its place and put there only when complete: a failed
  // import leaves no depot, and a replaced one is replaced in one step.
  const fs::path building = depotDir / (std::string(kDepotFileName) + ".import-" + std::to_string(::getpid()));
  removeDepotFiles(building);

  std::ostringstream report;
  try {
    {
      Depot depot = createDepotFile(building);
      sqlite3* db = depot.handle();
      ensureBridgeTables(db);
      exec(db, "BEGIN");
      for (const std::string& table : depotTables(db)) {
        const auto found = files.find(foldName(table));
        if (found == files.end()) {
          report << "  " << padded(table, 16) << "no table in the directory: made empty\n";
          continue;
        }
        const Staged s = stage(db, table, found->second, progress);
        files.erase(found);
        addExtraColumns(db, s);
        const int64_t written = replaceRows(db, s);
        const TableOwnership* own = ownershipOf(table);
        if (own->owner == OwnerKind::kShared) rememberBase(db, *own, s);
        rememberStamp(db, table, s.file, s.stamp);
        exec(db, "DROP TABLE " + s.staging());
        report << "  " << padded(table, 16) << padded(describeFile(s), 40) << s.rowsRead << " rows read, " << written
               << " written" << skippedNote(s, written) << extrasNote(s) << "\n";
      }
      if (!files.empty()) {
        report << "Tables of the directory that are no part of the depot, not read:";
        for (const auto& [name, path] : files) report << " " << path.filename().string();
        report << "\n";
      }
      noteSchoolSystemCodes(db, report);
      exec(db, "COMMIT");
    }
    if (force) removeDepotFiles(target);
    fs::rename(building, target);
  } catch (const std::exception& e) {
    removeDepotFiles(building);
    if (madeDir) fs::remove(depotDir, error);
    throw std::runtime_error(std::string(e.what()) + "; no depot was made");
  }
  out << "Imported " << paradoxDir.string() << " into " << target.string() << "\n" << report.str();
}

// ------------------------------------------------------------------ refresh

void refreshFromParadox(const fs::path& paradoxDir, const fs::path& depotDir, std::ostream& out,
                        std::ostream& progress, const std::string& depotName) {
  std::map<std::string, fs::path> files = desktopFiles(paradoxDir);
  Depot depot = openDepot(depotDir, kRefreshBusyMs);
  sqlite3* db = depot.handle();
  // The desktop's rows go into the schema this program knows; a newer depot is refused.
  data::upgradeSchema(db);
  if (countOf(db, "SELECT count(*) FROM main.sqlite_master WHERE name = 'wm_paradox_files'") == 0)
    ensureBridgeTables(db);

  std::ostringstream report;
  const std::vector<std::pair<std::string, fs::path>> changed = changedTables(db, files, report);
  if (changed.empty()) {
    out << "Nothing changed in " << paradoxDir.string() << " since the last refresh\n" << report.str();
    return;
  }

  // Read every changed table before the depot is locked: the web waits only for the merge.
  std::vector<Staged> staged;
  try {
    for (const auto& [table, file] : changed) {
      if (ownershipOf(table)->owner == OwnerKind::kWeb) {
        Staged s;
        s.table = table;
        s.file = file;
        s.stamp = stampOf(file);
        staged.push_back(s);
        continue;
      }
      staged.push_back(stage(db, table, file, progress));
    }
    exec(db, "BEGIN IMMEDIATE");
    try {
      for (const Staged& s : staged) {
        const TableOwnership* own = ownershipOf(s.table);
        rememberStamp(db, s.table, s.file, s.stamp);
        if (own->owner == OwnerKind::kWeb) {
          report << "  " << padded(s.table, 16) << padded(s.file.filename().string(), 40)
                 << "not read: its rows are written on the web\n";
          continue;
        }
        addExtraColumns(db, s);
        report << "  " << padded(s.table, 16) << padded(describeFile(s), 40) << s.rowsRead << " rows read, ";
        if (own->owner == OwnerKind::kShared) {
          const MergeCounts counts = mergeShared(db, *own, s);
          rememberBase(db, *own, s);
          report << counts.written << " written";
          if (counts.webRows || counts.webValues)
            report << " (kept from the web: " << counts.webRows << " rows added, " << counts.webValues
                   << " values changed)";
        } else {
          const int64_t written = replaceRows(db, s);
          report << written << " written" << skippedNote(s, written);
        }
        report << extrasNote(s) << "\n";
      }
      exec(db, "COMMIT");
    } catch (...) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string(e.what()) + "; the depot is unchanged");
  }
  for (const Staged& s : staged)
    if (!s.columns.empty()) sqlite3_exec(db, ("DROP TABLE IF EXISTS " + s.staging()).c_str(), nullptr, nullptr, nullptr);
  out << "Refreshed " << (depotName.empty() ? (depotDir / kDepotFileName).string() : depotName) << " from " << paradoxDir.string() << "\n"
      << report.str() << "  " << (depotTables(db).size() - changed.size()) << " tables unchanged\n";
}

// ------------------------------------------------------------------ export

namespace {

bool isIsoDate(const std::string& t) { return t.size() == 10 && px::dayOfDate(t) != 0 && t[4] == '-'; }
bool isIsoTimestamp(const std::string& t) {
  return (t.size() == 19 && t[10] == ' ' && isIsoDate(t.substr(0, 10))) || isIsoDate(t);
}

size_t characterCount(const std::string& text) {
  size_t n = 0;
  for (char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

struct ExportColumn {
  std::string name;
  std::string type;
  px::TypeKind kind = px::TypeKind::kAlpha;
  int length = 1;
};

// Chooses the Paradox field of each column from its declared type and the values it
// holds: a value the type cannot carry (text in a number column) makes it a text field.
std::vector<ExportColumn> chooseFields(const std::vector<Column>& columns,
                                       const std::vector<std::vector<sqlite3_value*>>& rows) {
  std::vector<ExportColumn> out;
  for (size_t i = 0; i < columns.size(); ++i) {
    ExportColumn c{columns[i].name, columns[i].type};
    bool allInt = true, allInt32 = true, allNumber = true, allBool = true, allDate = true, allStamp = true;
    bool anyBlob = false;
    size_t longest = 1;
    for (const auto& row : rows) {
      sqlite3_value* v = row[i];
      const int t = sqlite3_value_type(v);
      if (t == SQLITE_NULL) continue;
      const std::string text = t == SQLITE_BLOB ? "" : reinterpret_cast<const char*>(sqlite3_value_text(v));
      longest = std::max(longest, characterCount(text));
      if (t == SQLITE_BLOB) anyBlob = true;
      if (t != SQLITE_INTEGER) allInt = allInt32 = false;
      if (t == SQLITE_INTEGER) {
        const int64_t n = sqlite3_value_int64(v);
        if (n < -2147483647 || n > 2147483647) allInt32 = false;
        if (n != 0 && n != 1) allBool = false;
      } else {
        allBool = false;
      }
      if (t != SQLITE_INTEGER && t != SQLITE_FLOAT) allNumber = false;
      if (t != SQLITE_TEXT || !isIsoDate(text)) allDate = false;
      if (t != SQLITE_TEXT || !isIsoTimestamp(text)) allStamp = false;
    }
    const std::string type = foldName(c.type);
    if (anyBlob || type == "blob") {
      c.kind = px::TypeKind::kBlob;
      c.length = 20;
    } else if (type == "boolean" && allBool) {
      c.kind = px::TypeKind::kLogical;
      c.length = 1;
    } else if (type == "date" && allDate) {
      c.kind = px::TypeKind::kDate;
      c.length = 4;
    } else if (type == "datetime" && allStamp) {
      c.kind = px::TypeKind::kTimestamp;
      c.length = 8;
    } else if ((type == "integer" || type == "boolean") && allInt && allInt32) {
      c.kind = px::TypeKind::kLong;
      c.length = 4;
    } else if ((type == "integer" || type == "real" || type == "boolean") && allNumber) {
      c.kind = px::TypeKind::kNumber;
      c.length = 8;
    } else if (longest > size_t(kMaxAlpha)) {
      c.kind = px::TypeKind::kMemo;
      c.length = 20;
    } else {
      c.kind = px::TypeKind::kAlpha;
      c.length = int(longest);
    }
    out.push_back(c);
  }
  return out;
}

px::Cell cellOf(sqlite3_value* v, const ExportColumn& c) {
  const int t = sqlite3_value_type(v);
  if (t == SQLITE_NULL) return px::Cell::null();
  const auto text = [&] { return std::string(reinterpret_cast<const char*>(sqlite3_value_text(v))); };
  switch (c.kind) {
    case px::TypeKind::kBlob:
      return px::Cell::ofBlob(std::string(static_cast<const char*>(sqlite3_value_blob(v)), sqlite3_value_bytes(v)));
    case px::TypeKind::kLogical:
      return px::Cell::ofLogical(sqlite3_value_int64(v) != 0);
    case px::TypeKind::kDate: {
      px::Cell cell;
      cell.kind = px::Cell::Kind::kDate;
      cell.integer = px::dayOfDate(text());
      return cell;
    }
    case px::TypeKind::kTimestamp: {
      px::Cell cell;
      cell.kind = px::Cell::Kind::kTimestamp;
      cell.real = px::timestampOf(text());
      return cell;
    }
    case px::TypeKind::kLong:
      return px::Cell::ofInteger(sqlite3_value_int64(v));
    case px::TypeKind::kNumber:
      return px::Cell::ofReal(sqlite3_value_double(v));
    default:
      return px::Cell::ofText(text());
  }
}

}  // namespace

void exportParadox(const fs::path& depotDir, const fs::path& outDir, std::ostream& out, const std::string& depotName) {
  Depot depot = openDepot(depotDir, 10000);
  sqlite3* db = depot.handle();
  std::error_code error;
  const bool hasRecord = countOf(db, "SELECT count(*) FROM main.sqlite_master WHERE name = 'wm_paradox_files'") > 0;
  const std::map<std::string, Recorded> recorded = hasRecord ? recordedFiles(db) : std::map<std::string, Recorded>{};
  // Never over the desktop system's live tables: the folder must be another one.
  for (const auto& [table, r] : recorded)
    if (fs::exists(outDir) && fs::equivalent(outDir, fs::path(r.file).parent_path(), error))
      throw std::runtime_error(outDir.string() +
                               " holds the desktop system's own tables; export into a folder of its own");

  fs::create_directories(outDir, error);
  if (error) throw std::runtime_error("cannot create " + outDir.string() + ": " + error.message());
  // Written beside their place and moved in when all are done, so that a reader never
  // finds half a table.
  const fs::path building = outDir / (".webmuno-export-" + std::to_string(::getpid()));
  fs::remove_all(building, error);
  fs::create_directories(building);

  std::ostringstream report;
  std::vector<fs::path> written;
  try {
    exec(db, "BEGIN");  // one consistent reading of every table
    for (const TableOwnership& own : depotOwnership()) {
      if (!own.exported) continue;
      const std::string table(own.table);
      const std::vector<Column> columns = depotColumns(db, table);
      Statement st(db, "SELECT * FROM main." + ident(table) + " ORDER BY rowid");
      std::vector<std::vector<sqlite3_value*>> rows;
      while (st.step()) {
        std::vector<sqlite3_value*> row;
        for (size_t i = 0; i < columns.size(); ++i) row.push_back(sqlite3_value_dup(sqlite3_column_value(st.get(), int(i))));
        rows.push_back(std::move(row));
      }
      const std::vector<ExportColumn> fields = chooseFields(columns, rows);
      std::vector<px::FieldSpec> specs;
      for (const ExportColumn& f : fields) specs.push_back({f.name, f.kind, f.length});
      std::vector<std::vector<px::Cell>> cells;
      for (const auto& row : rows) {
        std::vector<px::Cell> r;
        for (size_t i = 0; i < fields.size(); ++i) r.push_back(cellOf(row[i], fields[i]));
        cells.push_back(std::move(r));
      }
      for (auto& row : rows)
        for (sqlite3_value* v : row) sqlite3_value_free(v);
      const auto before = recorded.find(table);
      const std::string fileName =
          before != recorded.end() ? fs::path(before->second.file).filename().string() : table + ".DB";
      px::writeTable(building / fileName, specs, cells, kExportCodePage);
      written.push_back(building / fileName);
      report << "  " << padded(table, 16) << padded(fileName, 20) << cells.size() << " rows\n";
    }
    exec(db, "COMMIT");
    // A memo file of an earlier export must not outlive its table.
    for (const fs::path& file : written) fs::remove(px::memoFileOf(outDir / file.filename()), error);
    for (const auto& entry : fs::directory_iterator(building)) fs::rename(entry.path(), outDir / entry.path().filename());
    fs::remove_all(building, error);
  } catch (const std::exception& e) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    fs::remove_all(building, error);
    throw std::runtime_error(std::string(e.what()) + "; nothing was exported");
  }
  out << "Exported the web's tables of " << (depotName.empty() ? (depotDir / kDepotFileName).string() : depotName)
      << " into " << outDir.string()
      << " (code page " << kExportCodePage << ")\n"
      << report.str();
}

}  // namespace tool
