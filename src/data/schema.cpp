// The depot's tables as the web pages and the depot's desktop system share them: one
// SQLite table per depot table, named without ".DB" in lower case, with the columns the
// pages read and write under the names they use, in the order that whole-row appends
// rely on. Everything is described as data below and turned into the DDL of schema
// version 1 by versionOneStatements.
//
// These descriptions are version 1 and stay as they are: depots in schools were made
// from them. A change of the schema (a table, a column, an index, a trigger) is a new
// step in schema_steps.cpp, never an edit here.
//
// Declared types are the words the field layer formats by:
//   INTEGER, REAL, TEXT, BLOB  as SQLite knows them;
//   DATE      stored as text 'YYYY-MM-DD', shown as dd-mm-yyyy;
//   DATETIME  stored as text 'YYYY-MM-DD HH:MM:SS';
//   BOOLEAN   stored as 0/1, shown as True/False.
// Blank text is stored as NULL, never as '': the pages test "is null" / "is not null"
// for a missing return date, an empty recall status or an empty `redigeret`, and a
// blank value must answer those tests as it did in the desktop system's tables. An
// empty or NULL field reads as empty text, 0 or False.
//
// Columns that the web program writes by position but never names (the empty slots of
// the whole-row appends) carry names of our own, <table>_felt<position>, so that every
// position exists and the appends fit.
#include "data/schema.h"

#include "data/sql_functions.h"

#include <string>
#include <string_view>
#include <vector>


namespace data {
namespace {

struct Column {
  std::string_view name;
  std::string_view type;  // one of the declared type words of the file header
};

struct TableSpec {
  std::string_view name;
  std::vector<Column> columns;  // in table order; whole-row appends follow it
};

struct Index {
  std::string_view name;
  std::string_view table;
  std::string_view columns;  // quoted column list as it goes into CREATE INDEX
  bool unique;
};

// Every table of the depot. Positions in the comments count from 1.
const std::vector<TableSpec>& depotTables() {
  static const std::vector<TableSpec> tables = {
      // Students and staff. `klasse` is the membership list ",1a,1a Ma,...," with a
      // comma at both ends; staff rows start with ",Lærer".
      {"elev2",
       {{"elevnr", "INTEGER"},
        {"fornavn", "TEXT"},
        {"efternavn", "TEXT"},
        {"kortnavn", "TEXT"},
        {"klasse", "TEXT"},
        {"stamklasse", "TEXT"},
        {"bruger", "TEXT"},
        {"adresse", "TEXT"},
        {"postnr og by", "TEXT"},
        {"telefon", "TEXT"},
        {"tid", "TEXT"}}},

      // Titles. `antal` = copies out on loan, `total` = copies owned.
      {"bog2",
       {{"bognummer", "INTEGER"},
        {"titel", "TEXT"},
        {"forfatter", "TEXT"},
        {"forlag", "TEXT"},
        {"fag", "TEXT"},
        {"antal", "INTEGER"},
        {"total", "INTEGER"},
        {"pris", "REAL"},
        {"ebog", "BOOLEAN"},
        {"art", "TEXT"},
        {"plads", "TEXT"},
        {"svind", "INTEGER"}}},

      // One row per copy lent to one student. The individual-loan page appends nine
      // values: 1 elevnummer, 2 bognummer, 5 the registering teacher's initials,
      // 7 the hand-out date, the rest empty. The columns the pages name besides those
      // come after position 9. `uddato` 1990-01-01 marks a copy a teacher has reserved
      // for the student; `kvitlist` < 0 a copy not yet signed for; a set `afleveres`
      // a recalled copy.
      {"ud2",
       {{"elevnummer", "INTEGER"},
        {"bognummer", "INTEGER"},
        {"ud2_felt3", "TEXT"},
        {"ud2_felt4", "TEXT"},
        {"registreret_af", "TEXT"},
        {"ud2_felt6", "TEXT"},
        {"uddato", "DATE"},
        {"ud2_felt8", "TEXT"},
        {"ud2_felt9", "TEXT"},
        {"afleveres", "DATE"},
        {"fixpris", "REAL"},
        {"ebog", "BOOLEAN"},
        {"kvitlist", "INTEGER"},
        {"RFID", "TEXT"}}},

      // A title lent to a whole team. The order page appends nine values: 1 holdnr,
      // 2 bognummer, 3 empty text, 4 status ("BS"), 5 lærer, 6 empty text, 7 uddato,
      // 8 empty, 9 false. Positions 3, 6, 8 and 9 are never named by the pages.
      {"hold2win",
       {{"holdnr", "TEXT"},
        {"bognummer", "INTEGER"},
        {"hold2win_felt3", "TEXT"},
        {"status", "TEXT"},
        {"lærer", "TEXT"},
        {"hold2win_felt6", "TEXT"},
        {"uddato", "DATE"},
        {"hold2win_felt8", "INTEGER"},
        {"hold2win_felt9", "BOOLEAN"},
        {"fag", "TEXT"},
        {"hjemkaldt", "BOOLEAN"},
        {"hjemdato", "DATE"},
        {"aendret", "DATE"},
        {"Hjem_antal", "INTEGER"}}},

      // Teachers. The year-end page stamps `seneste_aarsslut` only in a table of more
      // than six columns, so it is the seventh.
      {"lptabel",
       {{"laerer", "TEXT"},
        {"kode", "TEXT"},
        {"cpr", "TEXT"},
        {"navn", "TEXT"},
        {"telefon", "TEXT"},
        {"email", "TEXT"},
        {"seneste_aarsslut", "DATETIME"}}},

      // This year's classes and teams. `lærer` holds initials, or several as
      // ",AB,CD,"; `kode` is the subject abbreviation, `fag` the subject name.
      {"holdfuld",
       {{"hold", "TEXT"},
        {"lærer", "TEXT"},
        {"antal", "INTEGER"},
        {"kode", "TEXT"},
        {"fag", "TEXT"}}},

      // Which teacher teaches which team; `kode` is the subject abbreviation that
      // hold2win.fag carries.
      {"holdlaer", {{"laerer", "TEXT"}, {"hold", "TEXT"}, {"kode", "TEXT"}}},

      // Next year's teams; `lærer` may hold several initials separated by commas.
      {"holdfremtid",
       {{"holdnavn", "TEXT"}, {"lærer", "TEXT"}, {"antal", "INTEGER"}, {"fag", "TEXT"}}},

      // Next-year orders. `status` OK/EJ/SF/UD or empty; `manko` > 0 means too few
      // copies; `forceres` "*" marks a book of another subject than the team. The
      // ordering teacher is found through the team in holdfremtid: the pages join the
      // two and test an unqualified `lærer`, which must name holdfremtid's column only,
      // so holdmidl has no `lærer` of its own.
      {"holdmidl",
       {{"resnr", "INTEGER"},
        {"holdnavn", "TEXT"},
        {"bognummer", "INTEGER"},
        {"fag", "TEXT"},
        {"status", "TEXT"},
        {"manko", "INTEGER"},
        {"forceres", "TEXT"}}},

      // Subjects: `navn` as in bog2.fag, `forkortelse` as in hold2win.fag, `ansvar`
      // the subject head's initials.
      {"fag2", {{"navn", "TEXT"}, {"forkortelse", "TEXT"}, {"ansvar", "TEXT"}}},

      // One row per student per team; `unr` > 0 is the student's fixed group.
      {"elevhold", {{"elevnr", "INTEGER"}, {"hold", "TEXT"}, {"unr", "INTEGER"}}},

      // Web orders (udlever true) and recalls (false) waiting for the depot. The depot
      // export repeats every column in this order, so the depot's reader depends on it.
      {"webbestil",
       {{"resnr", "INTEGER"},
        {"laerer", "TEXT"},
        {"holdnavn", "TEXT"},
        {"bognummer", "INTEGER"},
        {"titel", "TEXT"},
        {"antal", "INTEGER"},
        {"udlever", "BOOLEAN"},
        {"kommentar", "TEXT"},
        {"Dato", "DATETIME"}}},

      // Students of an order for part of a team, and individual loans (hold
      // "EnkeltUd"), appended whole in this column order. `Slutdato` is the end of an
      // individual loan as text dd-mm-yyyy; a new depot has it from the start.
      {"webbestil_elev",
       {{"laerer", "TEXT"},
        {"hold", "TEXT"},
        {"bognummer", "INTEGER"},
        {"elevnummer", "INTEGER"},
        {"Slutdato", "TEXT"}}},

      // Reservations, appended whole as twelve values: resnr, bognummer, laerer,
      // hold, (empty: uddato), (empty: hjemdato), the creation date, antal, (empty:
      // redigeret), two empty slots, the title search text. The calendar later sets
      // `uddato` and `hjemdato` as dd-mm-yyyy text, kept as typed; the list shows
      // positions 1-6, 8 and 12. `redigeret` "SL" marks a deleted reservation.
      {"reservation",
       {{"resnr", "INTEGER"},
        {"bognummer", "INTEGER"},
        {"laerer", "TEXT"},
        {"hold", "TEXT"},
        {"uddato", "TEXT"},
        {"hjemdato", "TEXT"},
        {"oprettet", "DATE"},
        {"antal", "INTEGER"},
        {"redigeret", "TEXT"},
        {"reservation_felt10", "TEXT"},
        {"reservation_felt11", "TEXT"},
        {"titel", "TEXT"}}},

      // Start-page buttons and function switches, used in table order.
      {"webknapper", {{"knapnavn", "TEXT"}, {"sti", "TEXT"}, {"aktiv", "BOOLEAN"}}},

      // One row of site settings. Older depots have fewer columns, and the pages read
      // a column only when the table is wide enough to have it: stylesheet from 19
      // columns, webkode from 29, datovalg/valg/art from 34, valgtekst from 38,
      // medtag_pris from 43. Each sits within its width (stylesheet, webkode, art,
      // valgtekst and medtag_pris at its last position), and the settings read
      // unconditionally come first. The webparam_felt slots hold settings of the
      // desktop system that the web pages never read.
      {"webparam",
       {{"hjemkaldte", "TEXT"},            // 1
        {"lectiokode", "TEXT"},            // 2
        {"webmuno_elevnavne", "INTEGER"},  // 3
        {"billede", "TEXT"},               // 4
        {"farve", "TEXT"},                 // 5
        {"startfarve", "TEXT"},            // 6
        {"Bestil", "BOOLEAN"},             // 7
        {"Hjemkald", "BOOLEAN"},           // 8
        {"vis_ikke_menu", "BOOLEAN"},      // 9
        {"elevnavn", "BOOLEAN"},           // 10
        {"websmtpuser", "TEXT"},           // 11: the depot's password for its endpoints
        {"ej_forts_fjern", "BOOLEAN"},     // 12
        {"webparam_felt13", "TEXT"},
        {"webparam_felt14", "TEXT"},
        {"webparam_felt15", "TEXT"},
        {"webparam_felt16", "TEXT"},
        {"webparam_felt17", "TEXT"},
        {"webparam_felt18", "TEXT"},
        {"stylesheet", "TEXT"},  // 19
        {"webparam_felt20", "TEXT"},
        {"webparam_felt21", "TEXT"},
        {"webparam_felt22", "TEXT"},
        {"webparam_felt23", "TEXT"},
        {"webparam_felt24", "TEXT"},
        {"webparam_felt25", "TEXT"},
        {"webparam_felt26", "TEXT"},
        {"webparam_felt27", "TEXT"},
        {"webparam_felt28", "TEXT"},
        {"webkode", "TEXT"},  // 29
        {"webparam_felt30", "TEXT"},
        {"webparam_felt31", "TEXT"},
        {"datovalg", "BOOLEAN"},  // 32
        {"valg", "TEXT"},         // 33: choices, each ended by "$"
        {"art", "BOOLEAN"},       // 34
        {"webparam_felt35", "TEXT"},
        {"webparam_felt36", "TEXT"},
        {"webparam_felt37", "TEXT"},
        {"valgtekst", "TEXT"},  // 38
        {"webparam_felt39", "TEXT"},
        {"webparam_felt40", "TEXT"},
        {"webparam_felt41", "TEXT"},
        {"webparam_felt42", "TEXT"},
        {"medtag_pris", "BOOLEAN"}}},  // 43

      // The signature prefix Ludus links must carry.
      {"ftp", {{"LMS_sign", "TEXT"}}},

      // Student pictures as JPEG.
      {"billeder", {{"elevnr", "INTEGER"}, {"Billede", "BLOB"}}},

      // The trial canteen: goods groups and goods (shown in column order).
      {"kantinemenu", {{"gruppe", "BOOLEAN"}, {"sti", "TEXT"}, {"Beskrivelse", "TEXT"}}},
      {"varer", {{"gruppe", "TEXT"}, {"navn", "TEXT"}, {"pris", "REAL"}}},

      // Barcodes of titles: the EAN-13 as text and the depot's book number.
      {"eannumre", {{"ean", "TEXT"}, {"isbn", "TEXT"}, {"bognummer", "INTEGER"}}},

      // Students barred from loans.
      {"blacklst", {{"elevnr", "INTEGER"}}},

      // Scratch list of one sub-group confirmation.
      {"rave", {{"elevnummer", "INTEGER"}}},
  };
  return tables;
}

// Indexes for the look-ups the pages make (locates by key lists and the joins of their
// SQL). Only the keys the depot really keeps unique are UNIQUE: a unique index would
// otherwise refuse rows the desktop system may hold.
const std::vector<Index>& depotIndexes() {
  static const std::vector<Index> indexes = {
      {"elev2_elevnr", "elev2", "\"elevnr\"", true},
      {"elev2_bruger", "elev2", "\"bruger\"", false},
      {"bog2_bognummer", "bog2", "\"bognummer\"", true},
      {"bog2_fag", "bog2", "\"fag\"", false},
      {"ud2_elevnummer_bognummer", "ud2", "\"elevnummer\", \"bognummer\"", false},
      {"ud2_bognummer", "ud2", "\"bognummer\"", false},
      {"ud2_rfid", "ud2", "\"RFID\"", false},
      {"hold2win_holdnr_bognummer", "hold2win", "\"holdnr\", \"bognummer\"", false},
      {"hold2win_bognummer", "hold2win", "\"bognummer\"", false},
      {"hold2win_laerer", "hold2win", "\"lærer\"", false},
      {"lptabel_laerer", "lptabel", "\"laerer\"", false},
      {"lptabel_kode", "lptabel", "\"kode\"", false},
      {"holdfuld_hold", "holdfuld", "\"hold\"", false},
      {"holdlaer_laerer", "holdlaer", "\"laerer\"", false},
      {"holdlaer_hold", "holdlaer", "\"hold\"", false},
      {"holdfremtid_holdnavn", "holdfremtid", "\"holdnavn\"", false},
      {"holdmidl_holdnavn_bognummer", "holdmidl", "\"holdnavn\", \"bognummer\"", false},
      {"holdmidl_resnr", "holdmidl", "\"resnr\"", false},
      {"holdmidl_bognummer", "holdmidl", "\"bognummer\"", false},
      {"fag2_navn", "fag2", "\"navn\"", false},
      {"elevhold_hold", "elevhold", "\"hold\"", false},
      {"elevhold_elevnr", "elevhold", "\"elevnr\"", false},
      {"webbestil_resnr", "webbestil", "\"resnr\"", false},
      {"webbestil_holdnavn_bognummer", "webbestil", "\"holdnavn\", \"bognummer\"", false},
      {"webbestil_laerer", "webbestil", "\"laerer\"", false},
      // The depot's key of the sub-group rows.
      {"webbestil_elev_key", "webbestil_elev",
       "\"laerer\", \"hold\", \"bognummer\", \"elevnummer\"", true},
      {"webbestil_elev_bognummer_hold", "webbestil_elev", "\"bognummer\", \"hold\"", false},
      {"webbestil_elev_elevnummer_bognummer", "webbestil_elev", "\"elevnummer\", \"bognummer\"",
       false},
      {"reservation_resnr", "reservation", "\"resnr\"", false},
      {"reservation_bognummer", "reservation", "\"bognummer\"", false},
      {"billeder_elevnr", "billeder", "\"elevnr\"", true},
      {"eannumre_ean", "eannumre", "\"ean\"", false},
      {"eannumre_bognummer", "eannumre", "\"bognummer\"", false},
      {"blacklst_elevnr", "blacklst", "\"elevnr\"", false},
  };
  return indexes;
}

std::string quoteIdentifier(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// A declared type word as PostgreSQL stores it: text byte-ordered as on SQLite, dates and
// booleans as the domains the field layer knows them by.
std::string_view postgresType(std::string_view type) {
  if (type == "INTEGER") return "bigint";
  if (type == "REAL") return "double precision";
  if (type == "BLOB") return "bytea";
  if (type == "DATE") return "wm_date";
  if (type == "DATETIME") return "wm_datetime";
  if (type == "BOOLEAN") return "wm_boolean";
  return "text COLLATE \"C\"";
}

std::string createTableSql(const TableSpec& table, Engine engine) {
  std::string sql = "CREATE TABLE IF NOT EXISTS " + quoteIdentifier(table.name) + " (";
  for (size_t i = 0; i < table.columns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += quoteIdentifier(table.columns[i].name);
    sql += ' ';
    sql += engine == Engine::Postgres ? postgresType(table.columns[i].type) : table.columns[i].type;
  }
  return sql + ")";
}

std::string createIndexSql(const Index& index) {
  return std::string(index.unique ? "CREATE UNIQUE INDEX" : "CREATE INDEX") + " IF NOT EXISTS " +
         quoteIdentifier(index.name) + " ON " + quoteIdentifier(index.table) + " (" +
         std::string(index.columns) + ")";
}

// The pages' header shows when the loans were last changed. Whoever writes ud2 (the web
// pages, an import from the desktop system, an operator with plain SQL), the triggers
// record the moment in wm_changes.
const char* const kChangeTracking[] = {
    "CREATE TABLE IF NOT EXISTS wm_changes (tabel TEXT PRIMARY KEY, changed DATETIME)",
    "CREATE TRIGGER IF NOT EXISTS wm_ud2_insert AFTER INSERT ON ud2 BEGIN "
    "INSERT OR REPLACE INTO wm_changes VALUES ('ud2', datetime('now', 'localtime')); END",
    "CREATE TRIGGER IF NOT EXISTS wm_ud2_update AFTER UPDATE ON ud2 BEGIN "
    "INSERT OR REPLACE INTO wm_changes VALUES ('ud2', datetime('now', 'localtime')); END",
    "CREATE TRIGGER IF NOT EXISTS wm_ud2_delete AFTER DELETE ON ud2 BEGIN "
    "INSERT OR REPLACE INTO wm_changes VALUES ('ud2', datetime('now', 'localtime')); END",
};

// The same on PostgreSQL (wm_note_change is one of the depot's functions there).
const char* const kChangeTrackingPostgres[] = {
    "CREATE TABLE IF NOT EXISTS wm_changes (tabel text COLLATE \"C\" PRIMARY KEY, changed wm_datetime)",
    "CREATE OR REPLACE TRIGGER wm_ud2_change AFTER INSERT OR UPDATE OR DELETE ON ud2 "
    "FOR EACH ROW EXECUTE FUNCTION wm_note_change()",
};

}  // namespace

std::string columnTypeSql(Engine engine, std::string_view type) {
  return std::string(engine == Engine::Postgres ? postgresType(type) : type);
}

std::vector<std::string> versionOneStatements(Engine engine) {
  std::vector<std::string> statements;
  if (engine == Engine::Postgres) statements = postgresFunctionStatements();
  for (const TableSpec& table : depotTables()) statements.push_back(createTableSql(table, engine));
  for (const Index& index : depotIndexes()) statements.push_back(createIndexSql(index));
  if (engine == Engine::Postgres)
    for (const char* sql : kChangeTrackingPostgres) statements.emplace_back(sql);
  else
    for (const char* sql : kChangeTracking) statements.emplace_back(sql);
  return statements;
}

}  // namespace data
