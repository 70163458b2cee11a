// The bridge to the desktop system on a depot in PostgreSQL.
//
// The bridge's merge rules (paradox_bridge.cpp, ownership.cpp) are written once, in
// SQLite's SQL, over staging tables of the connection. On a database the tool works on a
// private SQLite copy of the depot and puts back only what changed:
//
//   refresh  the database transaction takes the depot's writer lock first, so pages read on
//            but a page's write waits until the refresh is in; the depot is copied into a
//            private folder, refreshed there exactly as a folder's depot, and every table
//            whose rows or columns the refresh changed is written back in the same
//            transaction. A failure anywhere rolls the database back: nothing changed.
//   export   one consistent reading of the database is copied into the private folder and
//            exported from there.
//
// The private folder (mode 0700, it holds the teachers' passwords) is removed afterwards.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/engine.h"
#include "data/error.h"
#include "data/location.h"
#include "data/schema.h"
#include "tool/depot_copy.h"
#include "tool/depot_file.h"
#include "tool/paradox_bridge.h"

namespace tool {
namespace fs = std::filesystem;

namespace {

// A fingerprint of each table of a depot: its columns and every value in row order, so
// that the refresh's changes can be told from what it left alone.
std::map<std::string, uint64_t> tableFingerprints(data::Connection& db) {
  std::map<std::string, uint64_t> prints;
  for (const std::string& table : db.tableNames()) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    const auto mix = [&h](const void* data, size_t size) {
      const auto* bytes = static_cast<const unsigned char*>(data);
      for (size_t i = 0; i < size; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    };
    std::string names;
    for (const auto& c : db.columnsOf(table)) names += c.name + " " + c.type + ",";
    mix(names.data(), names.size());
    const std::string quoted = "\"" + table + "\"";
    std::unique_ptr<data::EngineStatement> read;
    try {
      read = db.prepare("SELECT * FROM " + quoted + " ORDER BY rowid");
    } catch (const data::DbError&) {
      read = db.prepare("SELECT * FROM " + quoted);  // a table without rowid: in key order
    }
    while (read->step()) {
      for (int i = 0; i < read->columnCount(); ++i) {
        const data::Value v = read->column(i);
        const char kind = static_cast<char>(v.kind);
        mix(&kind, 1);
        if (v.kind == data::Value::Kind::Integer) mix(&v.i, sizeof v.i);
        if (v.kind == data::Value::Kind::Float) mix(&v.d, sizeof v.d);
        const uint64_t size = v.s.size();
        mix(&size, sizeof size);
        mix(v.s.data(), v.s.size());
      }
    }
    prints[table] = h;
  }
  return prints;
}

std::map<std::string, uint64_t> fingerprintsOf(const fs::path& folder) {
  const auto db = data::openSqliteFile((folder / kDepotFileName).string(), false);
  return tableFingerprints(*db);
}

}  // namespace

void refreshDatabaseFromParadox(const fs::path& paradoxDir, const std::string& location, std::ostream& out,
                                std::ostream& progress) {
  const std::unique_ptr<data::Connection> db = data::openPostgres(location);
  if (data::upgradeSchema(*db).to == 0)
    throw data::DbError(data::locationForDisplay(location) + " holds no depot (make one with webmuno import)");
  const ScratchFolder scratch;
  std::ostringstream report;
  db->beginWrite();
  try {
    // Most runs find nothing changed: that is told from the bridge's record alone, without
    // copying the depot.
    if (!db->columnsOf("wm_paradox_files").empty()) {
      Depot record = createDepotFile(scratch.path() / "record.sqlite");
      ensureBridgeRecord(record.handle());
      copyTable(*db, *data::borrowSqlite(record.handle()), "wm_paradox_files");
      if (reportNothingChanged(paradoxDir, record.handle(), out)) {
        db->rollback();
        return;
      }
    }
    std::ostringstream copied;  // the copy's own report: not the school's business here
    copyIntoFolder(*db, scratch.path(), false, copied);
    const auto before = fingerprintsOf(scratch.path());
    refreshFromParadox(paradoxDir, scratch.path(), report, progress, data::locationForDisplay(location));
    const auto after = fingerprintsOf(scratch.path());
    std::vector<std::string> changed;
    for (const auto& [table, print] : after) {
      const auto was = before.find(table);
      if (was == before.end() || was->second != print) changed.push_back(table);
    }
    // The depot's tables first, the change records (wm_*) last: what the loans' triggers
    // note while the rows go in gives way to the refresh's own record.
    std::stable_partition(changed.begin(), changed.end(), [](const std::string& t) { return t.rfind("wm_", 0) != 0; });
    const auto copy = data::openSqliteFile((scratch.path() / kDepotFileName).string(), false);
    for (const std::string& table : changed) copyTable(*copy, *db, table);
    if (!changed.empty()) followCounters(*db);
    db->commit();
  } catch (const std::exception& e) {
    db->rollback();
    const std::string what = e.what();
    if (what.find("the depot is unchanged") != std::string::npos) throw;
    throw data::DbError(what + "; the depot is unchanged");
  }
  out << report.str();
}

void exportParadoxFromDatabase(const std::string& location, const fs::path& outDir, std::ostream& out) {
  const std::unique_ptr<data::Connection> db = data::openPostgres(location);
  if (data::upgradeSchema(*db).to == 0)
    throw data::DbError(data::locationForDisplay(location) + " holds no depot");
  const ScratchFolder scratch;
  db->beginDeferred();  // one consistent state of every table
  try {
    std::ostringstream copied;
    copyIntoFolder(*db, scratch.path(), false, copied);
  } catch (...) {
    db->rollback();
    throw;
  }
  db->rollback();
  exportParadox(scratch.path(), outDir, out, data::locationForDisplay(location));
}

}  // namespace tool
