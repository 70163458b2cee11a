// Keeping a depot for years: a consistent backup while teachers keep working, putting a
// backup back, and a health check a monitoring system can run.
#pragma once
#include <filesystem>
#include <ostream>
#include <string>

namespace tool {

// Copies the depot of DIR into FILE with SQLite's online backup: one consistent moment of
// the depot, taken while requests keep writing (they are not held up). The copy is written
// beside FILE first, checked with PRAGMA integrity_check and only then renamed over FILE,
// so FILE is always a whole, sound backup (an older one stays if this one fails). The copy
// holds passwords and students' data: it is readable by its owner only. Throws
// data::DbError when the depot cannot be read or the copy is not sound.
void backupDepot(const std::filesystem::path& dir, const std::filesystem::path& file, std::ostream& out);

// Puts the backup FILE back as the depot of DIR. FILE is checked first (an SQLite file,
// integrity_check ok, the depot's tables, a schema version this program knows) and
// nothing is touched when it fails. An existing depot is replaced only with `force`, and
// then it is first copied to DIR/depot-before-restore-<time>.sqlite; the replacement runs
// through SQLite's backup, so pages that have the depot open see the old depot or the
// restored one, never a mix. Throws DepotExists or data::DbError.
void restoreDepot(const std::filesystem::path& file, const std::filesystem::path& dir, bool force,
                  std::ostream& out);

// Reports on the depot of DIR, one line per finding ("ok", "warn" or "FAIL" first): schema
// version, integrity, the tables, columns and indexes of its schema version, change
// tracking, the school code and the Ludus signature (set or not, never their values), what
// the web server's user `user` may do with the depot folder, the depot, its journal, the
// log and the private folders, the depot's size and its oldest waiting web order. Returns
// the number of FAIL lines: findings a page would fail on. Reads only.
int checkDepot(const std::filesystem::path& dir, const std::string& user, std::ostream& out);

}  // namespace tool
