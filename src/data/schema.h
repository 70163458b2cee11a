// The depot's schema: the tables and indexes of a new depot, and the numbered steps that
// bring a depot made by an earlier program up to the schema this program reads. The depot
// records the step it has reached as its schema version (SQLite's user_version; on
// PostgreSQL the table wm_schema). Every function works on either engine's Connection;
// the sqlite3* forms are for the SQLite-only tools.
#pragma once
#include <string>
#include <vector>

#include "data/engine.h"

struct sqlite3;

namespace data {

// The schema version this program reads and writes: the number of the last step.
int newestSchemaVersion();

// One numbered step: what it does, in a line for `webmuno upgrade`.
struct SchemaStepInfo {
  int version;
  std::string summary;
};
const std::vector<SchemaStepInfo>& schemaSteps();

// The letters beyond ASCII that a title's stored search text (bog2.wm_soegetekst) holds
// in capitals whoever wrote the title, besides the ASCII letters. Any other Latin-1 letter
// stands there as a capital when the pages wrote the title and may stand as a small
// letter when a plain SQLite writer (the shell, the desktop bridge) did.
inline constexpr const char* kSearchTextCapitals = "ÆØÅÉÄÖÜ";

// The statements of schema version 1: every table of the depot, its indexes and the
// change tracking of the loans, each with IF NOT EXISTS so that a depot made before
// versions were recorded keeps what it has and gains what it lacks. On PostgreSQL also
// the depot's functions and column domains (sql_functions.h).
std::vector<std::string> versionOneStatements(Engine engine = Engine::Sqlite);

// The version the depot records (PRAGMA user_version, one read of the file header; on
// PostgreSQL the row of wm_schema, 0 when there is none).
int recordedSchemaVersion(Connection& db);
int recordedSchemaVersion(sqlite3* db);

// What upgradeSchema found and did.
struct SchemaUpgrade {
  int from = 0;         // the version before (0: none recorded)
  int to = 0;           // the version after
  bool unrecorded = false;  // no version was recorded although the depot has tables
  std::vector<SchemaStepInfo> ran;  // the steps run, in order (empty: nothing to do)
};

// Brings the depot up to newestSchemaVersion() inside one transaction: BEGIN IMMEDIATE,
// then the version is read again, so that of many processes arriving at once one runs
// the steps and the others wait (on the connection's busy timeout) and find it done. A
// depot whose version is current costs one header read. Throws DbError, writing nothing,
// for a depot newer than this program and when a step fails (the depot is left as it
// was). A file with no version and no table at all is no depot: it is left alone, and
// the result says from = to = 0.
// On PostgreSQL, the transaction's advisory lock of the depot stands for BEGIN IMMEDIATE.
SchemaUpgrade upgradeSchema(Connection& db);
SchemaUpgrade upgradeSchema(sqlite3* db);

// Creates the schema of `version` (default: the newest) in an empty database (`webmuno
// init`, test depots, the reference `webmuno check` compares a depot with): every step
// from the first up to it. Inside a caller's open transaction it runs as a savepoint.
void createSchema(Connection& db, int version = newestSchemaVersion());
void createSchema(sqlite3* db, int version = newestSchemaVersion());

// The column type a table of the depot declares on the engine for a schema word (INTEGER,
// REAL, TEXT, BLOB, DATE, DATETIME, BOOLEAN): `webmuno copy` gives a table the columns
// of the depot it copies.
std::string columnTypeSql(Engine engine, std::string_view type);

}  // namespace data
