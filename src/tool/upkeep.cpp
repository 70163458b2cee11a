// Backup, restore and the health check of a depot (see upkeep.h). Copies go through
// SQLite's online backup, never through a file copy: the depot's last commits may still
// sit in its WAL journal beside it, and a copy of the file alone would miss them.
#include "tool/upkeep.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <system_error>
#include <vector>

#include "data/db.h"
#include "data/engine.h"
#include "data/error.h"
#include "data/location.h"
#include "data/schema.h"
#include "frame/clock.h"
#include "tool/depot_file.h"

namespace tool {
namespace {
namespace fs = std::filesystem;

// Ten seconds, in milliseconds: the busy timeout of every connection opened here, and also the
// limit on how long copyDatabase keeps retrying a locked copy.
constexpr int kBusyMs = 10000;
// Tables whose presence makes a file a depot (the pages read them on every request).
const char* const kDepotTables[] = {"webparam", "elev2", "bog2"};
// A waiting web order older than this suggests the depot's fetch has stopped.
constexpr int kStaleOrderDays = 7;

// Opens one SQLite file with the caller's flags, without CREATE unless the caller passes it, and
// sets the busy timeout so a locked depot is waited for rather than failing at once.
Depot openFile(const fs::path& file, int flags) {
  sqlite3* raw = nullptr;
  // sqlite3_open_v2 hands back a handle even when it fails (null only when memory runs out), which
  // is why the message below is read from raw when it is set.
  const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  // The handle is put in a Depot before rc is checked, so the throw below leaves with the handle
  // held by db.
  Depot db(raw);
  if (rc != SQLITE_OK)
    throw data::DbError("cannot open " + file.string() + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory"));
  sqlite3_busy_timeout(raw, kBusyMs);
  return db;
}

// The rows of a statement, each as its columns' text (NULL as "").
std::vector<std::vector<std::string>> rowsOf(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
    throw data::DbError(sqlite3_errmsg(db));
  std::vector<std::vector<std::string>> rows;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    std::vector<std::string> row;
    for (int i = 0; i < sqlite3_column_count(st); ++i) {
      const unsigned char* text = sqlite3_column_text(st, i);
      row.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
    }
    rows.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  // Anything but SQLITE_DONE means stepping stopped on an error, not at the end of the rows.
  if (rc != SQLITE_DONE) throw data::DbError(sqlite3_errmsg(db));
  return rows;
}

std::string quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) out += c == '"' ? std::string("\"\"") : std::string(1, c);
  return out + "\"";
}

// The problems PRAGMA integrity_check finds (the first few), empty when it says "ok".
std::string integrityProblems(sqlite3* db) {
  // The argument 5 caps the report at five problem rows; a sound file gives exactly one row
  // holding "ok". Problem rows are joined with "; " in the order SQLite gives them.
  const auto rows = rowsOf(db, "PRAGMA integrity_check(5)");
  if (rows.size() == 1 && rows[0][0] == "ok") return {};
  std::string out;
  for (const auto& row : rows) out += (out.empty() ? "" : "; ") + row[0];
  return out;
}

bool hasTable(sqlite3* db, const std::string& name) {
  // COLLATE NOCASE makes the match case-insensitive, as SQLite's own table names are.
  return !rowsOf(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '" + name + "' COLLATE NOCASE")
              .empty();
}

// Copies every page of `from` into `to` in one step, so that the copy is one moment of the
// source. Writers of the source go on meanwhile (WAL); a lock on the destination is waited
// for as the pages wait.
void copyDatabase(sqlite3* from, sqlite3* to) {
  // Both handles use their "main" schema; init fails, for instance, when the destination is in use
  // by a read transaction on the same connection.
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  if (!backup) throw data::DbError(sqlite3_errmsg(to));
  int rc;
  for (int waited = 0;; waited += 50) {
    // A page count of -1 copies every page in one step, so the copy is taken from a single read
    // snapshot of the source.
    rc = sqlite3_backup_step(backup, -1);
    // BUSY and LOCKED are retried every 50 ms until kBusyMs is reached, i.e. at most about 200
    // tries; any other result, including success, ends the loop.
    if ((rc != SQLITE_BUSY && rc != SQLITE_LOCKED) || waited >= kBusyMs) break;
    sqlite3_sleep(50);
  }
  // Finish runs before rc is looked at, so the backup object is freed on every path.
  sqlite3_backup_finish(backup);
  // SQLite's backup returns SQLITE_READONLY when the destination is in WAL mode and its page size
  // differs from the source's, which is the case the message describes.
  if (rc == SQLITE_READONLY)
    throw data::DbError("the depot's page size differs from the backup's; move the depot away and restore "
                        "into an empty folder");
  if (rc != SQLITE_DONE) throw data::DbError(std::string("copy failed: ") + sqlite3_errstr(rc));
}

std::string sizeText(uintmax_t bytes) {
  char buf[32];
  if (bytes < 1024) {
    std::snprintf(buf, sizeof buf, "%ju bytes", bytes);
  } else if (bytes < 1024 * 1024) {
    std::snprintf(buf, sizeof buf, "%.0f KB", bytes / 1024.0);
  } else {
    std::snprintf(buf, sizeof buf, "%.1f MB", bytes / (1024.0 * 1024.0));
  }
  return buf;
}

// A schema version as the commands report it; 0 is a depot made before versions were kept.
std::string versionText(int version) {
  return version == 0 ? std::string("1 (none recorded)") : std::to_string(version);
}

// Zero when the file is missing or cannot be sized, so a depot without a WAL journal reports its
// journal as "0 bytes".
uintmax_t fileSize(const fs::path& file) {
  std::error_code error;
  const uintmax_t size = fs::file_size(file, error);
  return error ? 0 : size;
}

// Checks that `file` is a depot this program can take: an SQLite file, sound, with the
// depot's tables and a schema version it knows. Returns the version.
int checkBackupFile(sqlite3* db, const fs::path& file) {
  // The checks run in order and the first failure throws, so a caller learns only the first reason
  // the file is refused.
  const std::string name = file.string();
  try {
    // Opening an SQLite file does not read it; this first query is what makes a file that is not
    // SQLite fail.
    rowsOf(db, "SELECT count(*) FROM sqlite_master");
  } catch (const data::DbError& e) {
    throw data::DbError(name + " is no SQLite depot: " + e.what());
  }
  std::string problems;
  try {
    // An error while running the check itself, as with a badly damaged file, is reported as the
    // file's problem rather than passed on as is.
    problems = integrityProblems(db);
  } catch (const data::DbError& e) {
    problems = e.what();
  }
  if (!problems.empty()) throw data::DbError(name + " fails integrity_check: " + problems);
  for (const char* table : kDepotTables)
    if (!hasTable(db, table)) throw data::DbError(name + " holds no depot: it has no table " + table);
  const int version = data::recordedSchemaVersion(db);
  // Only a newer version is refused; an older one is accepted and later upgraded.
  if (version > data::newestSchemaVersion())
    throw data::DbError(name + " has schema version " + std::to_string(version) + ", newer than this program's " +
                        std::to_string(data::newestSchemaVersion()) + "; restore it with the program that made it");
  return version;
}

// ------------------------------------------------------------------ the check's findings

class Findings {
 public:
  // Writes each finding as one line with a tag padded to six characters; only fail() is counted,
  // and that count becomes the check's result.
  explicit Findings(std::ostream& out) : out_(out) {}
  void ok(const std::string& line) { out_ << "ok    " << line << "\n"; }
  void info(const std::string& line) { out_ << "info  " << line << "\n"; }
  void warn(const std::string& line) { out_ << "warn  " << line << "\n"; }
  void fail(const std::string& line) {
    out_ << "FAIL  " << line << "\n";
    ++failures_;
  }
  int failures() const { return failures_; }

 private:
  std::ostream& out_;
  int failures_ = 0;
};

// The web server's user and the groups it has, for reading permission bits as the
// kernel does (owner, else group, else others; root may do anything).
struct Account {
  std::string name;
  // Zero is read by may() as root, so an Account must be filled by findAccount before it is used.
  uid_t uid = 0;
  std::vector<gid_t> groups;
};

// Fills account with the uid and every group of the user, the primary group included; returns
// false when the name is not known to the system.
bool findAccount(const std::string& name, Account& account) {
  const passwd* pw = ::getpwnam(name.c_str());
  if (!pw) return false;
  account.name = name;
  account.uid = pw->pw_uid;
  int count = 64;
  std::vector<gid_t> groups(count);
  // getgrouplist returns -1 when the user has more than 64 groups and then stores the number
  // needed in count, so the buffer is grown to that and the call repeated.
  if (::getgrouplist(name.c_str(), pw->pw_gid, groups.data(), &count) < 0) {
    groups.resize(count);
    ::getgrouplist(name.c_str(), pw->pw_gid, groups.data(), &count);
  }
  // Trims the buffer to the groups actually found, so unused slots are not compared with a file's
  // group.
  groups.resize(count);
  account.groups = groups;
  return true;
}

// The three bits of one rwx triplet; on a folder the x bit (kEnter) is what lets a path pass
// through it.
constexpr unsigned kRead = 4, kWrite = 2, kEnter = 1;

// Picks exactly one triplet, like the kernel: owner bits when the user owns the file, else group
// bits when any of its groups matches, else the others' bits. Example: mode 0750, another owner,
// matching group gives 5, so kRead|kEnter passes and kWrite fails.
bool may(const Account& account, const struct stat& st, unsigned wanted) {
  if (account.uid == 0) return true;
  unsigned bits = st.st_mode & 7;
  if (st.st_uid == account.uid) {
    bits = (st.st_mode >> 6) & 7;
  } else if (std::find(account.groups.begin(), account.groups.end(), st.st_gid) != account.groups.end()) {
    bits = (st.st_mode >> 3) & 7;
  }
  return (bits & wanted) == wanted;
}

std::string ownerText(const struct stat& st) {
  const passwd* pw = ::getpwuid(st.st_uid);
  const group* gr = ::getgrgid(st.st_gid);
  char mode[8];
  // 07777 keeps the setuid, setgid and sticky bits as well as rwx, so 0640 prints as "0640" and a
  // setgid folder as "2755".
  std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
  return "owner " + (pw ? std::string(pw->pw_name) : std::to_string(st.st_uid)) + ":" +
         (gr ? std::string(gr->gr_name) : std::to_string(st.st_gid)) + ", mode " + mode;
}

// A missing user ends the check with one FAIL, as no permission could then be judged.
void checkPermissions(Findings& f, const fs::path& dir, const std::string& user) {
  Account account;
  if (!findAccount(user, account)) {
    f.fail("there is no user " + user + " on this machine: cannot tell what the web server may do "
           "(name its user with --user)");
    return;
  }
  struct stat st;
  // Made absolute and normalised so the walk below climbs real parents, not "." or "..".
  const fs::path folder = fs::absolute(dir).lexically_normal();
  // Every folder above the depot needs the enter bit for the user, up to the root; a parent that
  // cannot be stat'ed is passed over without a finding.
  for (fs::path above = folder.parent_path();; above = above.parent_path()) {
    if (::stat(above.c_str(), &st) == 0 && !may(account, st, kEnter))
      f.fail(user + " cannot enter " + above.string() + " (" + ownerText(st) + "), which holds the depot");
    if (above == above.root_path() || above.empty()) break;
  }
  if (::stat(folder.c_str(), &st) != 0) {
    f.fail("the depot folder " + folder.string() + " does not exist");
    return;
  }
  // Write and enter are both needed because SQLite creates its -wal, -shm or -journal files in the
  // folder.
  if (may(account, st, kWrite | kEnter)) {
    f.ok(user + " can write the depot folder (SQLite's journal goes there)");
  } else {
    f.fail(user + " cannot write the depot folder " + folder.string() + " (" + ownerText(st) +
           "): SQLite keeps its journal beside the depot");
  }
  for (const char* name : {"depot.sqlite", "depot.sqlite-wal", "depot.sqlite-shm"}) {
    const fs::path file = folder / name;
    // A side file that does not exist is skipped: the WAL and shared-memory files are only present
    // while the depot is in WAL use.
    if (::stat(file.c_str(), &st) != 0) continue;
    if (may(account, st, kRead | kWrite)) {
      f.ok(user + " can read and write " + name);
    } else {
      // When the user may read but not write, "write" is named; when it cannot even read, "read"
      // is named.
      f.fail(user + " cannot " + (may(account, st, kRead) ? "write " : "read ") + file.string() + " (" +
             ownerText(st) + ")");
    }
  }
  const fs::path log = folder / "log_web.txt";
  // A missing log file is a valid choice, not a fault, hence ok rather than warn.
  if (::stat(log.c_str(), &st) != 0) {
    f.ok("log_web.txt: the log is off (create the file, writable for " + user + ", to switch it on)");
  } else if (may(account, st, kWrite)) {
    f.ok("log_web.txt: the log is on and " + user + " can append to it");
  } else {
    f.warn("log_web.txt exists but " + user + " cannot append to it (" + ownerText(st) + "): nothing is logged");
  }
}

// Tables, columns, indexes and triggers of the depot beside those of a fresh depot of the
// same schema version.
void checkSchema(Findings& f, sqlite3* db, int version) {
  // A fresh in-memory depot of the same version is the reference; ref stays valid only while
  // reference lives, i.e. to the end of this function.
  Depot reference = openFile(":memory:", SQLITE_OPEN_READWRITE);
  data::createSchema(reference.handle(), version);
  sqlite3* ref = reference.handle();

  int tables = 0, missing = 0;
  for (const auto& row : rowsOf(ref, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name")) {
    const std::string& table = row[0];
    ++tables;
    if (!hasTable(db, table)) {
      f.fail("table " + table + " is missing");
      ++missing;
      continue;
    }
    std::vector<std::string> have;
    for (const auto& c : rowsOf(db, "PRAGMA table_info(" + quoted(table) + ")"))
      have.push_back(data::upperDanish(c[1]));
    for (const auto& c : rowsOf(ref, "PRAGMA table_info(" + quoted(table) + ")")) {
      if (std::find(have.begin(), have.end(), data::upperDanish(c[1])) != have.end()) continue;
      // The individual-loan page adds this one itself when it is missing.
      if (table == "webbestil_elev" && c[1] == "Slutdato") {
        f.warn("column webbestil_elev.Slutdato is missing; the individual-loan page adds it");
        continue;
      }
      f.fail("column " + table + "." + c[1] + " is missing");
      ++missing;
    }
  }
  // The ok line appears only when no table or column was missing; the Slutdato warning does not
  // count as missing.
  if (missing == 0) f.ok(std::to_string(tables) + " tables with every column the pages need");

  auto columnsOf = [](sqlite3* in, const std::string& index) {
    std::string out;
    // Column 2 of index_info is the column's name; the names are joined in index order, so columns
    // in another order differ.
    for (const auto& c : rowsOf(in, "PRAGMA index_info(" + quoted(index) + ")")) out += (out.empty() ? "" : ", ") + c[2];
    return out;
  };
  int indexes = 0;
  missing = 0;
  // sql IS NOT NULL leaves out the automatic indexes of UNIQUE and PRIMARY KEY constraints; the
  // LIKE gives 1 for a unique index and 0 otherwise.
  for (const auto& row : rowsOf(ref, "SELECT name, tbl_name, sql LIKE 'CREATE UNIQUE%' FROM sqlite_master "
                                     "WHERE type = 'index' AND sql IS NOT NULL ORDER BY name")) {
    const std::string &name = row[0], &table = row[1];
    const std::string need = columnsOf(ref, name);
    const bool unique = row[2] == "1";
    ++indexes;
    // Indexes of a missing table are still counted in indexes but are not reported a second time.
    if (!hasTable(db, table)) continue;  // reported with the tables
    const auto found = rowsOf(db, "SELECT tbl_name, sql LIKE 'CREATE UNIQUE%' FROM sqlite_master WHERE type = "
                                  "'index' AND name = '" + name + "'");
    const std::string wanted = std::string(unique ? "unique " : "") + "index " + name + " on " + table + " (" + need + ")";
    if (found.empty()) {
      f.fail(wanted + " is missing: the look-ups " + (unique ? "and the guard against double rows " : "") +
             "rely on it");
      ++missing;
    } else if (found[0][0] != table || columnsOf(db, name) != need || (found[0][1] == "1") != unique) {
      f.fail("index " + name + " is on " + found[0][0] + " (" + columnsOf(db, name) + "), but the pages need the " +
             wanted);
      ++missing;
    }
  }
  if (missing == 0) f.ok(std::to_string(indexes) + " indexes the look-ups rely on");

  // A missing trigger is only a warning: the pages fall back on the file's time, as the message
  // says.
  for (const auto& row : rowsOf(ref, "SELECT name FROM sqlite_master WHERE type = 'trigger' ORDER BY name"))
    if (rowsOf(db, "SELECT 1 FROM sqlite_master WHERE type = 'trigger' AND name = '" + row[0] + "'").empty())
      f.warn("trigger " + row[0] + " is missing: the pages date the last loan change by the file's time");
}

// Whether a setting is filled in, never its value (the code and the signature are secrets).
void checkSetting(Findings& f, sqlite3* db, const std::string& table, const std::string& column,
                  const std::string& what, const std::string& missingMeans) {
  // This check and the catch below only ever skip; what is missing is reported by checkSchema.
  if (!hasTable(db, table)) return;  // reported with the tables
  bool set = false;
  try {
    // trim and coalesce make NULL, empty and blank-only values count as not set.
    set = !rowsOf(db, "SELECT 1 FROM " + quoted(table) + " WHERE trim(coalesce(" + quoted(column) +
                          ", '')) <> '' LIMIT 1")
               .empty();
  } catch (const data::DbError&) {
    return;  // the column is missing: reported with the columns
  }
  if (set) {
    f.ok(what + " (" + table + "." + column + ") is set");
  } else {
    f.warn(what + " (" + table + "." + column + ") is not set: " + missingMeans);
  }
}

void checkWaitingOrders(Findings& f, sqlite3* db) {
  if (!hasTable(db, "webbestil")) return;
  std::vector<std::vector<std::string>> rows;
  try {
    // An aggregate without GROUP BY always returns one row; with no orders count is 0 and
    // min(Dato) is NULL.
    rows = rowsOf(db, "SELECT count(*), strftime('%d-%m-%Y %H:%M', min(Dato)), CAST(julianday('now', 'localtime') - julianday(min(Dato)) AS "
                      "INTEGER) FROM webbestil");
  } catch (const data::DbError&) {
    return;
  }
  // rows.empty() cannot come from this query but keeps the indexing below in range.
  if (rows.empty() || rows[0][0] == "0") {
    f.info("no web order is waiting for the depot");
    return;
  }
  const std::string line = rows[0][0] + " web order(s) wait for the depot; the oldest is from " +
                           (rows[0][1].empty() ? std::string("an unknown day") : rows[0][1]);
  // An empty difference, from an unparsable date, counts as 0 days and so never warns.
  const int days = rows[0][2].empty() ? 0 : std::stoi(rows[0][2]);
  // The CAST truncates, so 7.9 days gives 7 and stays info; a warning needs at least 8 whole days.
  if (days > kStaleOrderDays) {
    f.warn(line + ", " + std::to_string(days) + " days ago: is the depot's desktop system fetching them?");
  } else {
    f.info(line);
  }
}

// Refuses a backup file that is the depot itself (or its journal): writing one over the
// other would replace the live depot under the pages.
void refuseTheDepotItself(const fs::path& file, const fs::path& dir) {
  std::error_code error;
  // weakly_canonical resolves symbolic links and ".." in the part that exists, so another spelling
  // of the same path is still caught.
  const fs::path depot = fs::weakly_canonical(dir / kDepotFileName, error);
  const fs::path other = fs::weakly_canonical(file, error);
  // Each of SQLite's side files beside the depot is refused too, as the comment above says.
  for (const char* suffix : {"", "-wal", "-shm", "-journal"})
    if (other == fs::path(depot.string() + suffix))
      throw data::DbError(file.string() + " is the depot itself; name a file outside the depot");
}

}  // namespace

void backupDepot(const fs::path& dir, const fs::path& file, std::ostream& out) {
  refuseTheDepotItself(file, dir);
  // The depot is opened through openDepot with the same busy timeout as the other connections
  // here.
  Depot depot = openDepot(dir, kBusyMs);
  // The work file is FILE with ".part" added, e.g. backup.sqlite.part, so it sits beside FILE and
  // the final rename stays on one file system.
  fs::path part = file;
  part += ".part";
  std::error_code ignored;
  // A stale .part from an earlier failed run is removed first, since O_EXCL below would otherwise
  // refuse it.
  fs::remove(part, ignored);
  // Made by us, readable by its owner only, before any depot data goes in.
  const int fd = ::open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0) throw data::DbError("cannot create " + part.string() + ": " + std::strerror(errno));
  ::close(fd);
  int version = 0;
  try {
    Depot copy = openFile(part, SQLITE_OPEN_READWRITE);
    copyDatabase(depot.handle(), copy.handle());
    // One file that needs no journal beside it.
    copy.execute("PRAGMA journal_mode=DELETE");
    // The check runs on the finished copy, so it tests what will become FILE, not the live depot.
    const std::string problems = integrityProblems(copy.handle());
    if (!problems.empty()) throw data::DbError("the copy fails integrity_check: " + problems);
    version = data::recordedSchemaVersion(copy.handle());
    // Closed before the rename, so no connection or journal is left on the .part name.
    copy.close();
    // rename replaces an existing FILE in one step, so readers see the old backup or the new one,
    // never a part.
    fs::rename(part, file);
  } catch (...) {
    // On any failure the .part is removed and the error passed on; an older FILE is untouched.
    fs::remove(part, ignored);
    throw;
  }
  out << "Backed up " << (dir / kDepotFileName).string() << " to " << file.string() << ": "
      << sizeText(fileSize(file)) << ", schema version " << versionText(version) << ", integrity_check ok\n";
}

void restoreDepot(const fs::path& file, const fs::path& dir, bool force, std::ostream& out) {
  std::error_code error;
  // Folders and missing paths are refused before anything is opened.
  if (!fs::is_regular_file(file, error)) throw data::DbError(file.string() + " is no file");
  refuseTheDepotItself(file, dir);
  // Opened read-only, so checking the backup cannot change it.
  Depot backup = openFile(file, SQLITE_OPEN_READONLY);
  const int version = checkBackupFile(backup.handle(), file);

  const fs::path target = dir / kDepotFileName;
  // An error from exists is read as "no depot", and then a new file is created below.
  const bool replacing = fs::exists(target, error);
  if (replacing && !force) throw DepotExists(target.string() + " exists already; use --force to replace it");
  // Creating a folder that already exists is no error; only a real failure stops the restore here.
  fs::create_directories(dir, error);
  if (error) throw data::DbError("cannot create " + dir.string() + ": " + error.message());
  if (replacing) {
    // The name carries the time to the second, from year down to seconds, so earlier safety copies
    // are not overwritten.
    const fs::path before = dir / ("depot-before-restore-" + frame::formatNow("%Y%m%d-%H%M%S") + ".sqlite");
    out << "The depot it replaces is kept: ";
    // The safety copy goes through backupDepot, so its own report line follows the prefix just
    // written.
    backupDepot(dir, before, out);
  }

  // CREATE lets a new depot file be made; an existing one is overwritten page by page through the
  // backup, keeping its file and owner.
  Depot depot = openFile(target, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  copyDatabase(backup.handle(), depot.handle());
  // WAL is set after the copy so that pages reading while requests write are not blocked.
  depot.execute("PRAGMA journal_mode=WAL");
  const std::string problems = integrityProblems(depot.handle());
  if (!problems.empty()) throw data::DbError("the restored depot fails integrity_check: " + problems);
  depot.close();
  // A depot made here by root belongs to whoever owns its folder, as the web server's
  // depot must (a replaced depot keeps its owner: it was written in place).
  struct stat st;
  // Only a depot newly made by a process running as root is given to the folder's owner and group;
  // a stat failure on the folder skips the chown silently.
  if (!replacing && ::geteuid() == 0 && ::stat(dir.c_str(), &st) == 0 &&
      ::chown(target.c_str(), st.st_uid, st.st_gid) != 0)
    throw data::DbError("cannot give " + target.string() + " to the folder's owner: " + std::strerror(errno));

  out << "Restored " << file.string() << " into " << target.string() << ": schema version " << versionText(version);
  // An older version is accepted as it stands; the note tells how it will be upgraded.
  if (version < data::newestSchemaVersion())
    out << " (the first request, or webmuno upgrade, brings it to " << data::newestSchemaVersion() << ")";
  out << ", integrity_check ok\n";
}

// The health of a depot in a PostgreSQL database: what the pages need of it. The files
// and permissions of a folder do not apply; the database's own tools watch the rest.
int checkPostgresDepot(const std::string& location, std::ostream& out) {
  // Mirrors checkDepot for a database reached through a location string; permissions,
  // integrity_check and waiting orders are not checked here.
  Findings f(out);
  out << "Checking " << data::locationForDisplay(location) << "\n";
  try {
    std::unique_ptr<data::Connection> db = data::openPostgres(location);
    const int newest = data::newestSchemaVersion();
    const int version = data::recordedSchemaVersion(*db);
    // An empty database is a finding of its own; the version read from it is then not compared.
    const bool tables = !db->tableNames().empty();
    if (!tables) {
      f.fail("the database holds no table: it is no depot (webmuno init or webmuno copy makes one)");
    } else if (version > newest) {
      f.fail("schema version " + std::to_string(version) + " is newer than this program's " +
             std::to_string(newest) + ": the pages refuse the depot");
    } else if (version == newest) {
      f.ok("schema version " + std::to_string(version) + ", the newest");
    } else {
      f.warn("schema version " + versionText(version) + ": the first request, or webmuno upgrade, brings it to " +
             std::to_string(newest));
    }
    if (tables && version <= newest) {
      Depot reference = openFile(":memory:", SQLITE_OPEN_READWRITE);
      // A version of 0 is compared with the version 1 schema, as checkDepot does.
      data::createSchema(reference.handle(), std::max(version, 1));
      std::unique_ptr<data::Connection> ref = data::borrowSqlite(reference.handle());
      int count = 0, missing = 0;
      for (const std::string& table : ref->tableNames()) {
        ++count;
        const auto have = db->columnsOf(table);
        // An empty column list stands for a missing table, since a table always has at least one
        // column.
        if (have.empty()) {
          f.fail("table " + table + " is missing");
          ++missing;
          continue;
        }
        for (const auto& column : ref->columnsOf(table)) {
          bool found = false;
          // Names are compared case-insensitively, so a column that differs only in case counts as
          // present.
          for (const auto& c : have) found = found || data::equalsIgnoreCase(c.name, column.name);
          if (found) continue;
          if (table == "webbestil_elev" && column.name == "Slutdato") {
            f.warn("column webbestil_elev.Slutdato is missing; the individual-loan page adds it");
            continue;
          }
          f.fail("column " + table + "." + column.name + " is missing");
          ++missing;
        }
      }
      if (missing == 0) f.ok(std::to_string(count) + " tables with every column the pages need");
      // The value is cast to text so trim works on any column type; a missing table or column
      // throws and counts as "not set", giving a warning rather than a FAIL.
      auto isSet = [&db](const std::string& table, const std::string& column) {
        try {
          auto st = db->prepare("SELECT 1 FROM " + quoted(table) + " WHERE trim(coalesce(" + quoted(column) +
                                "::text, '')) <> '' LIMIT 1");
          return st->step();
        } catch (const data::DbError&) {
          return false;
        }
      };
      if (isSet("webparam", "lectiokode")) {
        f.ok("the school code (webparam.lectiokode) is set");
      } else {
        f.warn("the school code (webparam.lectiokode) is not set: Lectio and Ludus cannot hand users over");
      }
      if (isSet("ftp", "LMS_sign")) {
        f.ok("the Ludus signature (ftp.LMS_sign) is set");
      } else {
        f.warn("the Ludus signature (ftp.LMS_sign) is not set: Ludus cannot hand teachers over");
      }
    }
  } catch (const data::DbError& e) {
    // Any database error ends the remaining checks here and counts as one FAIL.
    f.fail("the database cannot be read: " + std::string(e.what()));
  }
  out << (f.failures() == 0 ? std::string("No problem a page would fail on")
                            : std::to_string(f.failures()) + " problem(s) a page would fail on")
      << "\n";
  return f.failures();
}

int checkDepot(const fs::path& dir, const std::string& user, std::ostream& out) {
  // DIR may be a PostgreSQL location instead of a folder; that case has its own check.
  if (data::isPostgresLocation(dir.string())) return checkPostgresDepot(dir.string(), out);
  Findings f(out);
  const fs::path file = dir / kDepotFileName;
  out << "Checking " << file.string() << " for the web server's user " << user << "\n";
  std::error_code error;
  // A missing depot is one FAIL, but the permission and size checks below still run.
  if (!fs::is_regular_file(file, error)) {
    f.fail(file.string() + " does not exist");
  } else {
    try {
      // Opened without CREATE, so the check never makes a depot where there is none.
      Depot depot = openFile(file, SQLITE_OPEN_READWRITE);
      sqlite3* db = depot.handle();
      const int newest = data::newestSchemaVersion();
      int version = data::recordedSchemaVersion(db);
      const bool tables = !rowsOf(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' LIMIT 1").empty();
      if (version > newest) {
        f.fail("schema version " + std::to_string(version) + " is newer than this program's " +
               std::to_string(newest) + ": the pages refuse the depot");
      } else if (version == 0 && !tables) {
        f.fail(file.string() + " holds no table: it is no depot");
      } else if (version == newest) {
        f.ok("schema version " + std::to_string(version) + ", the newest");
      } else {
        f.warn("schema version " + versionText(version) +
               ": the first request, or webmuno upgrade, brings it to " + std::to_string(newest));
      }
      std::string problems;
      try {
        problems = integrityProblems(db);
      } catch (const data::DbError& e) {
        problems = e.what();
      }
      if (problems.empty()) {
        f.ok("integrity_check: ok");
      } else {
        f.fail("integrity_check: " + problems);
      }
      // The schema and settings are compared only when there are tables and a version this program
      // knows.
      if (tables && version <= newest) {
        checkSchema(f, db, std::max(version, 1));
        checkSetting(f, db, "webparam", "lectiokode", "the school code", "Lectio and Ludus cannot hand users over");
        checkSetting(f, db, "ftp", "LMS_sign", "the Ludus signature", "Ludus cannot hand teachers over");
        checkWaitingOrders(f, db);
      }
    } catch (const data::DbError& e) {
      f.fail(file.string() + " cannot be read: " + e.what());
    }
  }
  // Runs after the file checks whatever their outcome, so a permission fault shows even when the
  // depot could not be read.
  checkPermissions(f, dir, user);
  f.info("depot size " + sizeText(fileSize(file)) + ", its journal " +
         sizeText(fileSize(fs::path(file.string() + "-wal"))));
  out << (f.failures() == 0 ? std::string("No problem a page would fail on")
                            : std::to_string(f.failures()) + " problem(s) a page would fail on")
      << "\n";
  return f.failures();
}

}  // namespace tool
