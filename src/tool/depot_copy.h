// Moving a depot between engines: `webmuno copy FROM TO`, where each side is a table
// directory (SQLite, DIR/depot.sqlite) or a PostgreSQL connection string. The copy is
// whole or nothing: every table with every row, in the source's row order, or no change
// at the target. The web pages may keep running on the source meanwhile; the copy reads
// one consistent state of it.
#pragma once
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

namespace data {
class Connection;
}

namespace tool {

// Copies the depot at `from` to `to` and prints one line per table (its rows) and a total.
// The source is first brought up to this program's schema (as a page would do). A target
// that already holds a depot is replaced only with `force` (else DepotExists). Throws
// data::DbError on failure, after which the target is as it was.
void copyDepot(const std::string& from, const std::string& to, bool force, std::ostream& out);

// Copies the depot `source` holds into DIR/depot.sqlite, made new beside the old one and put
// in its place when complete (an existing depot is replaced only with `force`), with the
// same per-table report. Reads inside the caller's transaction on `source`.
void copyIntoFolder(data::Connection& source, const std::filesystem::path& dir, bool force, std::ostream& out);

// Makes the rows of `table` in `to` those of `from`, in `from`'s row order, inside the
// caller's transaction on `to`; the table gets `from`'s columns first (added, dropped, or
// made anew). Returns the rows written. Throws data::DbError (a text in a number column
// that PostgreSQL cannot keep).
long long copyTable(data::Connection& from, data::Connection& to, const std::string& table);

// After rows were copied into a PostgreSQL depot: the numbers the depot hands out itself
// follow on from the highest copied, and every table is watched by the audit trail.
// Nothing to do on SQLite.
void followCounters(data::Connection& to);

// A private folder (mode 0700) in the temporary directory, removed with all it holds when
// the object goes: where a depot from a database is made or worked on as a SQLite file.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Whether `to` names a depot on PostgreSQL (a connection string; else a folder).
bool isDatabase(const std::string& to);

// `webmuno init|demo|import` given a connection string: `make(folder)` makes the depot in
// a new temporary folder as for a folder, and the depot is then copied to the database
// `to` (as copyDepot, with its report). A database that holds a depot already is refused
// (unless `force`) before anything is made.
void makeThenCopy(const std::string& to, bool force, std::ostream& out,
                  const std::function<void(const std::filesystem::path&)>& make);

}  // namespace tool
