// The bridge between the desktop system's Paradox tables and the depot:
//   import          a new depot from a directory of Paradox tables, all or nothing;
//   refresh         the desktop's tables brought up to date in a live depot, keeping what
//                   the web wrote (ownership.cpp says who owns what), in one transaction;
//   export-paradox  the tables the web writes, as Paradox tables in a folder of their own.
// Each prints a report on `out`, progress on big tables on `progress`, and throws
// std::runtime_error (the depot untouched) when it cannot finish. `depotName`, when given,
// names the depot in the report instead of DIR/depot.sqlite.
//
// Refresh and export also work on a depot in PostgreSQL (paradox_database.cpp): the
// bridge's rules are written once, in SQLite's SQL, and run on a private SQLite copy.
#pragma once
#include <filesystem>
#include <ostream>
#include <string>

struct sqlite3;

namespace tool {

void importParadox(const std::filesystem::path& paradoxDir, const std::filesystem::path& depotDir,
                   bool force, std::ostream& out, std::ostream& progress);

void refreshFromParadox(const std::filesystem::path& paradoxDir, const std::filesystem::path& depotDir,
                        std::ostream& out, std::ostream& progress, const std::string& depotName = {});

// `webmuno refresh` on a depot in PostgreSQL named by `location` (a connection string):
// the same merge and report as on a folder, in one transaction of the database that holds
// the depot's writer lock from the first read to the commit, so no page's write is lost.
void refreshDatabaseFromParadox(const std::filesystem::path& paradoxDir, const std::string& location,
                                std::ostream& out, std::ostream& progress);

// Makes the bridge's own record of the desktop's files in a depot (its tables with their
// keys) when missing; `webmuno copy` makes it before copying a depot that has one.
void ensureBridgeRecord(sqlite3* db);

// When no desktop table file in PARADOX_DIR changed since the depot `db` (holding at least
// the bridge's record) last read it: prints refresh's "Nothing changed" report and returns
// true.
bool reportNothingChanged(const std::filesystem::path& paradoxDir, sqlite3* db, std::ostream& out);

void exportParadox(const std::filesystem::path& depotDir, const std::filesystem::path& outDir,
                   std::ostream& out, const std::string& depotName = {});

// `webmuno export-paradox` on a depot in PostgreSQL: the same tables from one consistent
// reading of the database.
void exportParadoxFromDatabase(const std::string& location, const std::filesystem::path& outDir, std::ostream& out);

}  // namespace tool
