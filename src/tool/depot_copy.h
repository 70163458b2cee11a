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

namespace tool {

// Copies the depot at `from` to `to` and prints one line per table (its rows) and a total.
// The source is first brought up to this program's schema (as a page would do). A target
// that already holds a depot is replaced only with `force` (else DepotExists). Throws
// data::DbError on failure, after which the target is as it was.
void copyDepot(const std::string& from, const std::string& to, bool force, std::ostream& out);

// Whether `to` names a depot on PostgreSQL (a connection string; else a folder).
bool isDatabase(const std::string& to);

// `webmuno init|demo|import` given a connection string: `make(folder)` makes the depot in
// a new temporary folder as for a folder, and the depot is then copied to the database
// `to` (as copyDepot, with its report). A database that holds a depot already is refused
// (unless `force`) before anything is made.
void makeThenCopy(const std::string& to, bool force, std::ostream& out,
                  const std::function<void(const std::filesystem::path&)>& make);

}  // namespace tool
