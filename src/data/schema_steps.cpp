// The depot's schema history: every change of the depot's tables, columns, indexes and
// triggers is one numbered step in the list below, and the depot records the last step it
// has run as its schema version (PRAGMA user_version). A new depot runs every step from
// the first; a depot made by an earlier program runs the steps it lacks, by itself, on the
// first request (or by `webmuno upgrade`). A depot made before versions were recorded
// (user_version 0) that has tables is at version 1: step 1 creates only what it lacks.
// A depot in PostgreSQL runs the same steps, each in that engine's SQL where it differs,
// and records its version in the table wm_schema.
#include <string>
#include <vector>

#include "data/error.h"
#include "data/schema.h"
#include "data/sql_functions.h"

namespace data {
namespace {

struct SchemaStep {
  int version;
  const char* summary;           // one line for `webmuno upgrade`
  // The statements, run in order in the upgrade's one transaction; made only when the
  // step runs, so that a request to an up-to-date depot builds no SQL text.
  std::vector<std::string> (*sql)();
  // The same on PostgreSQL, where its SQL differs; null: `sql` runs there too.
  std::vector<std::string> (*postgres)() = nullptr;
};

// HOW TO ADD A STEP (any change of a table, column, index or trigger of the depot):
//  1. Append one entry at the end, numbered one above the last, its statements returned
//     by a function (a lambda for a few fixed ones). Never edit, renumber or remove a
//     step that has reached main: depots in schools have run it, and a depot runs each
//     step once only.
//  2. Write its statements as plain SQL on the depot's own tables, the kind every engine
//     of the store runs: CREATE TABLE / CREATE INDEX ... IF NOT EXISTS, ALTER TABLE ...
//     ADD COLUMN, CREATE TRIGGER IF NOT EXISTS, UPDATE or INSERT ... SELECT to fill or
//     move data. No PRAGMA, no BEGIN/COMMIT (the upgrade holds one transaction), no
//     function that only our connections register (upper, lower and the wm_ helpers are
//     ours on the pages' connections, the shell's are plain SQLite's). Where PostgreSQL
//     needs other words (types, triggers, functions), give them as the step's `postgres`
//     list; the column types there are bigint, double precision, text COLLATE "C",
//     bytea and the domains wm_date, wm_datetime, wm_boolean.
//  3. A step must keep every row: add and fill, never drop what the desktop system or a
//     school may still read.
//  4. Nothing else to change: `webmuno init` runs every step, `webmuno check` compares a
//     depot with a fresh one, and tests/e2e/test_schema_versions.py upgrades the depots of
//     earlier releases kept in tests/fixtures/depots/ (add the last release's depot there
//     with make_depot.py when a release changes the schema).
// The Latin-1 small letters (à..þ except ÷) in `letters` folded to capitals by replace():
// SQLite's own upper() folds ASCII only. On the pages' connections upper() folds these
// letters already and the replace() calls find nothing left to do.
std::string foldLatinSmallLetters(std::string sql, const std::vector<unsigned>& letters) {
  auto utf8 = [](unsigned c) {
    return std::string{static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
  };
  for (unsigned small : letters) sql = "replace(" + sql + ", '" + utf8(small) + "', '" + utf8(small - 0x20) + "')";
  return sql;
}

// bog2.wm_soegetekst holds the title's search text as the free-word title search reads
// it: subject, title, author and publisher joined by blanks (a blank field as empty
// text), upper-cased as the pages' upper() does it. Whoever writes a title (the pages,
// `webmuno import` and `refresh`, which write the column empty, the shell), a trigger
// empties the column and the emptying makes it again. The text is made by one trigger
// only, since every connection parses each trigger when it opens the depot; its thirty
// replace() calls come in two statements, as one expression cannot nest them all.
std::vector<std::string> makeTitleSearchText(const std::string& where) {
  std::vector<unsigned> letters;
  for (unsigned small = 0xE0; small <= 0xFE; ++small)
    if (small != 0xF7) letters.push_back(small);
  const std::vector<unsigned> first(letters.begin(), letters.begin() + 15), rest(letters.begin() + 15, letters.end());
  const std::string joined =
      "coalesce(fag, '') || ' ' || coalesce(titel, '') || ' ' || coalesce(forfatter, '') || ' ' || coalesce(forlag, '')";
  return {"UPDATE bog2 SET wm_soegetekst = " + foldLatinSmallLetters("upper(" + joined + ")", first) + where,
          "UPDATE bog2 SET wm_soegetekst = " + foldLatinSmallLetters("wm_soegetekst", rest) + where};
}

std::vector<std::string> titleSearchTextStatements() {
  std::vector<std::string> sql = {"ALTER TABLE bog2 ADD COLUMN wm_soegetekst TEXT"};
  for (std::string& fill : makeTitleSearchText("")) sql.push_back(std::move(fill));
  std::string make = "CREATE TRIGGER IF NOT EXISTS wm_bog2_soegetekst AFTER UPDATE OF wm_soegetekst ON bog2 "
                     "WHEN new.wm_soegetekst IS NULL BEGIN ";
  for (const std::string& set : makeTitleSearchText(" WHERE rowid = new.rowid")) make += set + "; ";
  sql.push_back(make + "END");
  const std::string empty = " BEGIN UPDATE bog2 SET wm_soegetekst = NULL WHERE rowid = new.rowid; END";
  sql.push_back("CREATE TRIGGER IF NOT EXISTS wm_bog2_soegetekst_insert AFTER INSERT ON bog2" + empty);
  sql.push_back("CREATE TRIGGER IF NOT EXISTS wm_bog2_soegetekst_update AFTER UPDATE OF fag, titel, forfatter, forlag "
                "ON bog2" + empty);
  return sql;
}

// wm_elevklasse lists each entry of a person's class list (elev2.klasse, ",1a,1a Ma,")
// as one row, so that a class's students are found through an index instead of a pattern
// over every student. Triggers keep it whoever writes elev2 (the pages, `webmuno import`
// and `refresh`, the shell). The list is split by JSON: the list as a JSON string with a
// quote on each side of every comma is the JSON array of its entries (json_quote escapes
// every other character, and no escape holds a comma). A person without a number is not
// listed; the pages test such a row by its list alone.
std::string classEntriesOf(const std::string& row, const std::string& from = "") {
  return "INSERT INTO wm_elevklasse (klasse, elevnr) SELECT j.value, " + row + ".elevnr FROM " + from +
         "json_each('[' || replace(json_quote(" + row + ".klasse), ',', '\",\"') || ']') j WHERE " +
         row + ".elevnr IS NOT NULL AND j.value <> ''";
}

std::vector<std::string> classEntryStatements() {
  const std::string forget = "DELETE FROM wm_elevklasse WHERE elevnr = old.elevnr; ";
  return {"CREATE TABLE IF NOT EXISTS wm_elevklasse (klasse TEXT, elevnr INTEGER)",
          "CREATE INDEX IF NOT EXISTS wm_elevklasse_klasse ON wm_elevklasse (klasse, elevnr)",
          "CREATE INDEX IF NOT EXISTS wm_elevklasse_elevnr ON wm_elevklasse (elevnr)",
          "DELETE FROM wm_elevklasse",
          classEntriesOf("elev2", "elev2, "),
          "CREATE TRIGGER IF NOT EXISTS wm_elev2_klasse_insert AFTER INSERT ON elev2 BEGIN " +
              classEntriesOf("new") + "; END",
          "CREATE TRIGGER IF NOT EXISTS wm_elev2_klasse_update AFTER UPDATE OF elevnr, klasse ON elev2 BEGIN " +
              forget +
              classEntriesOf("new") + "; END",
          "CREATE TRIGGER IF NOT EXISTS wm_elev2_klasse_delete AFTER DELETE ON elev2 BEGIN " + forget + "END"};
}

// `text` with the small letters of kSearchTextCapitals folded to those capitals by replace().
std::string foldSearchTextCapitals(std::string text) {
  const std::string capitals = kSearchTextCapitals;
  for (size_t i = 0; i + 1 < capitals.size(); i += 2) {  // each a two-byte letter
    const std::string capital = capitals.substr(i, 2);
    const std::string small{capital[0], static_cast<char>(capital[1] + 0x20)};
    text = "replace(" + text + ", '" + small + "', '" + capital + "')";
  }
  return text;
}

// Makes a title's search text (see step 6) in two short statements whose parse costs
// little, as every connection parses each trigger when it opens the depot: upper() folds
// ASCII (on the pages' connections every Latin-1 letter), then replace() folds the small
// letters of kSearchTextCapitals. The search reads the text knowing that only these are
// certain to be capitals.
std::vector<std::string> cheapTitleSearchTextStatements() {
  const std::string set = " BEGIN UPDATE bog2 SET wm_soegetekst = upper(coalesce(new.fag, '') || ' ' || "
                          "coalesce(new.titel, '') || ' ' || coalesce(new.forfatter, '') || ' ' || "
                          "coalesce(new.forlag, '')) WHERE rowid = new.rowid; ";
  const std::string body =
      set + "UPDATE bog2 SET wm_soegetekst = " + foldSearchTextCapitals("wm_soegetekst") + " WHERE rowid = new.rowid; END";
  return {"DROP TRIGGER IF EXISTS wm_bog2_soegetekst",
          "DROP TRIGGER IF EXISTS wm_bog2_soegetekst_insert",
          "DROP TRIGGER IF EXISTS wm_bog2_soegetekst_update",
          "CREATE TRIGGER IF NOT EXISTS wm_bog2_soeg_insert AFTER INSERT ON bog2" + body,
          "CREATE TRIGGER IF NOT EXISTS wm_bog2_soeg_update AFTER UPDATE OF fag, titel, forfatter, forlag ON bog2" +
              body};
}

// Step 6 on PostgreSQL: one trigger makes the text before each row is written, with the
// depot's wm_upper, which folds every Latin-1 letter (so step 8 has nothing to do there).
std::vector<std::string> titleSearchTextStatementsPostgres() {
  const std::string joined = "coalesce(%fag, '') || ' ' || coalesce(%titel, '') || ' ' || coalesce(%forfatter, '') "
                             "|| ' ' || coalesce(%forlag, '')";
  auto of = [&](const std::string& row) {
    std::string out;
    for (char c : joined) out += c == '%' ? row : std::string(1, c);
    return "wm_upper(" + out + ")";
  };
  return {"ALTER TABLE bog2 ADD COLUMN IF NOT EXISTS wm_soegetekst text COLLATE \"C\"",
          "UPDATE bog2 SET wm_soegetekst = " + of(""),
          "CREATE OR REPLACE FUNCTION wm_bog2_soegetekst() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
          "NEW.wm_soegetekst := " + of("NEW.") + "; RETURN NEW; END $$",
          "CREATE OR REPLACE TRIGGER wm_bog2_soegetekst BEFORE INSERT OR UPDATE ON bog2 FOR EACH ROW "
          "EXECUTE FUNCTION wm_bog2_soegetekst()"};
}

// Step 7 on PostgreSQL: the class list split at its commas.
std::vector<std::string> classEntryStatementsPostgres() {
  const std::string entries = " FROM unnest(string_to_array(%.klasse, ',')) e(value) WHERE e.value <> ''";
  auto from = [&](const std::string& row) {
    std::string out;
    for (char c : entries) out += c == '%' ? row : std::string(1, c);
    return out;
  };
  return {"CREATE TABLE IF NOT EXISTS wm_elevklasse (klasse text COLLATE \"C\", elevnr bigint)",
          "CREATE INDEX IF NOT EXISTS wm_elevklasse_klasse ON wm_elevklasse (klasse, elevnr)",
          "CREATE INDEX IF NOT EXISTS wm_elevklasse_elevnr ON wm_elevklasse (elevnr)",
          "DELETE FROM wm_elevklasse",
          "INSERT INTO wm_elevklasse (klasse, elevnr) SELECT e.value, elev2.elevnr FROM elev2, "
          "unnest(string_to_array(elev2.klasse, ',')) e(value) WHERE elev2.elevnr IS NOT NULL AND e.value <> ''",
          "CREATE OR REPLACE FUNCTION wm_elev2_klasse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
          "IF TG_OP <> 'INSERT' THEN DELETE FROM wm_elevklasse WHERE elevnr = OLD.elevnr; END IF; "
          "IF TG_OP <> 'DELETE' AND NEW.elevnr IS NOT NULL THEN "
          "INSERT INTO wm_elevklasse (klasse, elevnr) SELECT e.value, NEW.elevnr" + from("NEW") + "; END IF; "
          "RETURN NULL; END $$",
          "CREATE OR REPLACE TRIGGER wm_elev2_klasse AFTER INSERT OR UPDATE OF elevnr, klasse OR DELETE ON elev2 "
          "FOR EACH ROW EXECUTE FUNCTION wm_elev2_klasse()"};
}

// wm_bogudlaan holds each title's number of loans (the loans of ud2 with that book number
// and a borrower), so that a list of every title with its loans (/direkte) reads one row
// per title instead of counting every loan. Triggers on ud2 keep it whoever writes the
// loans (the pages, `webmuno import` and `refresh`, the shell). The key keeps the book
// number as ud2 stores it, so it matches a title exactly when the loans' own numbers do;
// a title whose loans all went keeps its row with 0.
std::vector<std::string> titleLoanCountStatements() {
  return {"CREATE TABLE IF NOT EXISTS wm_bogudlaan (bognummer INTEGER UNIQUE, antal INTEGER)",
          "DELETE FROM wm_bogudlaan",
          "INSERT INTO wm_bogudlaan (bognummer, antal) SELECT bognummer, count(*) FROM ud2 "
          "WHERE bognummer IS NOT NULL AND elevnummer IS NOT NULL GROUP BY bognummer",
          "CREATE TRIGGER IF NOT EXISTS wm_ud2_antal_insert AFTER INSERT ON ud2 "
          "WHEN new.bognummer IS NOT NULL AND new.elevnummer IS NOT NULL BEGIN "
          "INSERT INTO wm_bogudlaan (bognummer, antal) VALUES (new.bognummer, 1) "
          "ON CONFLICT (bognummer) DO UPDATE SET antal = antal + 1; END",
          "CREATE TRIGGER IF NOT EXISTS wm_ud2_antal_delete AFTER DELETE ON ud2 "
          "WHEN old.bognummer IS NOT NULL AND old.elevnummer IS NOT NULL BEGIN "
          "UPDATE wm_bogudlaan SET antal = antal - 1 WHERE bognummer = old.bognummer; END",
          "CREATE TRIGGER IF NOT EXISTS wm_ud2_antal_update AFTER UPDATE OF bognummer, elevnummer ON ud2 BEGIN "
          "UPDATE wm_bogudlaan SET antal = antal - 1 WHERE bognummer = old.bognummer AND old.elevnummer IS NOT NULL; "
          "INSERT INTO wm_bogudlaan (bognummer, antal) SELECT new.bognummer, 1 "
          "WHERE new.bognummer IS NOT NULL AND new.elevnummer IS NOT NULL "
          "ON CONFLICT (bognummer) DO UPDATE SET antal = antal + 1; END"};
}

// Step 10 on PostgreSQL: one trigger for the three writes.
std::vector<std::string> titleLoanCountStatementsPostgres() {
  return {"CREATE TABLE IF NOT EXISTS wm_bogudlaan (bognummer bigint PRIMARY KEY, antal bigint)",
          "DELETE FROM wm_bogudlaan",
          "INSERT INTO wm_bogudlaan (bognummer, antal) SELECT bognummer, count(*) FROM ud2 "
          "WHERE bognummer IS NOT NULL AND elevnummer IS NOT NULL GROUP BY bognummer",
          "CREATE OR REPLACE FUNCTION wm_ud2_antal() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
          "IF TG_OP <> 'INSERT' AND OLD.bognummer IS NOT NULL AND OLD.elevnummer IS NOT NULL THEN "
          "UPDATE wm_bogudlaan SET antal = antal - 1 WHERE bognummer = OLD.bognummer; END IF; "
          "IF TG_OP <> 'DELETE' AND NEW.bognummer IS NOT NULL AND NEW.elevnummer IS NOT NULL THEN "
          "INSERT INTO wm_bogudlaan (bognummer, antal) VALUES (NEW.bognummer, 1) "
          "ON CONFLICT (bognummer) DO UPDATE SET antal = wm_bogudlaan.antal + 1; END IF; "
          "RETURN NULL; END $$",
          "CREATE OR REPLACE TRIGGER wm_ud2_antal AFTER INSERT OR UPDATE OF bognummer, elevnummer OR DELETE ON ud2 "
          "FOR EACH ROW EXECUTE FUNCTION wm_ud2_antal()"};
}

// Every connection parses each trigger of the depot when it opens it, at a cost that
// grows with the words of its body, so the triggers of steps 7, 8 and 10 and the change
// dates are made again doing the same work in fewer and shorter bodies:
//  - bog2: the search text is made by one UPDATE that reads the row's own columns
//    (printf's %s writes a blank field as empty text) and folds the letters in the same
//    expression; a new title touches its title, which makes the text through that
//    trigger instead of a second copy of the expression.
//  - elev2: the entries of a class list are listed by a shorter statement (the table's
//    own columns in order, no names to qualify). A new person's entries are listed by a
//    trigger of its own: a row the pages append is noted once in their audit trail.
//  - ud2: one trigger per kind of write both dates the loans' last change (wm_changes)
//    and keeps each title's number of loans (wm_bogudlaan). A loan counts when it has a
//    book number and a borrower: their sum is NULL when either is. An update of other
//    columns takes the loan off its title and puts it back, leaving the number as it was.
// The three triggers on ud2 that date the loans' last change and keep each title's number
// of loans (see fewerTriggerStatements); the callers drop the earlier ones first.
std::vector<std::string> loanTriggerStatements() {
  const std::string changed = "REPLACE INTO wm_changes VALUES ('ud2', datetime('now', 'localtime')); ";
  const std::string lent = "INSERT INTO wm_bogudlaan SELECT new.bognummer, 1 WHERE new.bognummer + new.elevnummer NOTNULL "
                           "ON CONFLICT (bognummer) DO UPDATE SET antal = antal + 1; ";
  const std::string returned =
      "UPDATE wm_bogudlaan SET antal = antal - 1 WHERE bognummer = old.bognummer AND old.elevnummer NOTNULL; ";
  return {"CREATE TRIGGER wm_ud2_insert AFTER INSERT ON ud2 BEGIN " + changed + lent + "END",
          "CREATE TRIGGER wm_ud2_delete AFTER DELETE ON ud2 BEGIN " + changed + returned + "END",
          "CREATE TRIGGER wm_ud2_update AFTER UPDATE ON ud2 BEGIN " + changed + returned + lent + "END"};
}

std::vector<std::string> fewerTriggerStatements() {
  const std::string text = foldSearchTextCapitals("upper(printf('%s %s %s %s', fag, titel, forfatter, forlag))");
  const std::string classEntries = "INSERT INTO wm_elevklasse SELECT value, new.elevnr FROM "
                                   "json_each('[' || replace(json_quote(new.klasse), ',', '\",\"') || ']') "
                                   "WHERE new.elevnr NOTNULL AND value <> ''; ";
  std::vector<std::string> sql = {"DROP TRIGGER IF EXISTS wm_bog2_soeg_insert",
          "DROP TRIGGER IF EXISTS wm_bog2_soeg_update",
          "CREATE TRIGGER wm_bog2_soeg_update AFTER UPDATE OF fag, titel, forfatter, forlag ON bog2 BEGIN "
          "UPDATE bog2 SET wm_soegetekst = " + text + " WHERE rowid = new.rowid; END",
          "CREATE TRIGGER wm_bog2_soeg_insert AFTER INSERT ON bog2 BEGIN "
          "UPDATE bog2 SET titel = titel WHERE rowid = new.rowid; END",
          "DROP TRIGGER IF EXISTS wm_elev2_klasse_insert",
          "DROP TRIGGER IF EXISTS wm_elev2_klasse_update",
          "CREATE TRIGGER wm_elev2_klasse_update AFTER UPDATE OF elevnr, klasse ON elev2 BEGIN "
          "DELETE FROM wm_elevklasse WHERE elevnr = old.elevnr; " + classEntries + "END",
          "CREATE TRIGGER wm_elev2_klasse_insert AFTER INSERT ON elev2 BEGIN " + classEntries + "END",
          "DROP TRIGGER IF EXISTS wm_ud2_antal_insert",
          "DROP TRIGGER IF EXISTS wm_ud2_antal_delete",
          "DROP TRIGGER IF EXISTS wm_ud2_antal_update",
          "DROP TRIGGER IF EXISTS wm_ud2_insert",
          "DROP TRIGGER IF EXISTS wm_ud2_update",
          "DROP TRIGGER IF EXISTS wm_ud2_delete"};
  for (std::string& trigger : loanTriggerStatements()) sql.push_back(std::move(trigger));
  return sql;
}

// The list of every title with its number of loans (/direkte) walks the titles along
// their book number and looks each one's number of loans up by the same key:
//  - bog2_bognummer_liste holds every column the list reads, so the walk reads no row of
//    bog2 itself (a title's row, with its search text, is several times longer);
//  - wm_bogudlaan is kept in the order of its key (WITHOUT ROWID), so a look-up reads one
//    tree instead of its key's index and then the row. Its triggers name the table and go
//    while it is made again; its rows are kept (a row without a book number cannot be
//    a key, and counts for no title). The count of loans stays what it was.
std::vector<std::string> titleListStatements() {
  std::vector<std::string> sql = {
      "CREATE INDEX IF NOT EXISTS bog2_bognummer_liste ON bog2 (bognummer, titel, forfatter, fag, total)",
      "DROP TRIGGER IF EXISTS wm_ud2_insert",
      "DROP TRIGGER IF EXISTS wm_ud2_update",
      "DROP TRIGGER IF EXISTS wm_ud2_delete",
      "CREATE TABLE wm_bogudlaan_ny (bognummer INTEGER PRIMARY KEY, antal INTEGER) WITHOUT ROWID",
      "INSERT INTO wm_bogudlaan_ny (bognummer, antal) SELECT bognummer, antal FROM wm_bogudlaan "
      "WHERE bognummer IS NOT NULL",
      "DROP TABLE wm_bogudlaan",
      "ALTER TABLE wm_bogudlaan_ny RENAME TO wm_bogudlaan"};
  for (std::string& trigger : loanTriggerStatements()) sql.push_back(std::move(trigger));
  return sql;
}

const std::vector<SchemaStep>& steps() {
  static const std::vector<SchemaStep> list = {
      {1, "the depot's tables, their indexes and the change tracking of the loans",
       [] { return versionOneStatements(Engine::Sqlite); }, [] { return versionOneStatements(Engine::Postgres); }},

      // The depot's fetch (/laesbestil) notes the rows it handed over, so that its removal
      // (/sletbestil) removes only those; the fetch used to make this table itself.
      {2, "webbestil_hentet: the web orders handed to the depot by its latest fetch",
       [] { return std::vector<std::string>{"CREATE TABLE IF NOT EXISTS webbestil_hentet (post TEXT)"}; },
       [] { return std::vector<std::string>{"CREATE TABLE IF NOT EXISTS webbestil_hentet (post text COLLATE \"C\")"}; }},

      // Who changed what: one row per write of the pages (and per refused attempt or
      // message sent), written in the write's own transaction. Never shown on a page;
      // `webmuno audit` prints it.
      {3, "webaudit: who changed what, one row per write, refusal or message sent",
       [] {
         return std::vector<std::string>{
             "CREATE TABLE IF NOT EXISTS webaudit (nr INTEGER PRIMARY KEY, tid DATETIME, laerer TEXT, "
             "adresse TEXT, sti TEXT, handling TEXT, aendringer TEXT)",
             "CREATE INDEX IF NOT EXISTS webaudit_tid ON webaudit (tid)"};
       },
       [] {
         return std::vector<std::string>{
             "CREATE TABLE IF NOT EXISTS webaudit (nr bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
             "tid wm_datetime, laerer text COLLATE \"C\", adresse text COLLATE \"C\", sti text COLLATE \"C\", "
             "handling text COLLATE \"C\", aendringer text COLLATE \"C\")",
             "CREATE INDEX IF NOT EXISTS webaudit_tid ON webaudit (tid)"};
       }},

      // The secret that signs the hand-over credentials of Lectio, Ludus and the school
      // code: made once per depot, random, and never shown on any page.
      {4, "webnoegle: the depot's own secret that signs the teachers' hand-over credentials",
       [] {
         return std::vector<std::string>{
             "CREATE TABLE IF NOT EXISTS webnoegle (noegle TEXT)",
             "INSERT INTO webnoegle (noegle) SELECT lower(hex(randomblob(32))) "
             "WHERE NOT EXISTS (SELECT 1 FROM webnoegle WHERE length(noegle) >= 32)"};
       },
       // Two random UUIDs (PostgreSQL's strong random source): 244 random bits in hex.
       [] {
         return std::vector<std::string>{
             "CREATE TABLE IF NOT EXISTS webnoegle (noegle text COLLATE \"C\")",
             "INSERT INTO webnoegle (noegle) SELECT replace(gen_random_uuid()::text || gen_random_uuid()::text, "
             "'-', '') WHERE NOT EXISTS (SELECT 1 FROM webnoegle WHERE length(noegle) >= 32)"};
       }},

      // The number of a title's loans (the stock lines, /direkte) is counted in the index
      // alone, without reading each loan's row.
      {5, "ud2_bognummer_elevnummer: a title's loans counted from the index",
       [] {
         return std::vector<std::string>{
             "CREATE INDEX IF NOT EXISTS ud2_bognummer_elevnummer ON ud2 (bognummer, elevnummer)"};
       }},

      // The free-word title search reads each title's upper-cased search text from the row
      // instead of building it for every title of every search; triggers keep it current.
      {6, "bog2.wm_soegetekst: each title's upper-cased search text, kept by triggers",
       titleSearchTextStatements, titleSearchTextStatementsPostgres},

      // A class's students are found through an index of the entries of each person's
      // class list.
      {7, "wm_elevklasse: each entry of a person's class list, kept by triggers", classEntryStatements,
       classEntryStatementsPostgres},

      // The triggers of step 6 cost every request that opens the depot more than their
      // worth; these fold fewer letters, and the search reads the text accordingly.
      {8, "bog2.wm_soegetekst kept by cheaper triggers", cheapTitleSearchTextStatements,
       [] { return std::vector<std::string>{}; }},

      // A depot in PostgreSQL gets the functions of this program (casts to numbers that
      // read text as SQLite does, "+" over parameters bound with their kind); each is made
      // anew, so the step may run on a depot that has them. SQLite registers its own.
      {9, "the depot's functions in PostgreSQL made anew: casts to numbers, \"+\" over parameters",
       [] { return std::vector<std::string>{}; }, postgresFunctionStatements},

      // A list of every title with its number of loans reads the number per title
      // instead of counting the loans.
      {10, "wm_bogudlaan: each title's number of loans, kept by triggers", titleLoanCountStatements,
       titleLoanCountStatementsPostgres},

      // A student's user name and a teacher's classes are found by a name in any letter
      // case through an index (data::upperEquals) instead of reading every row.
      {11, "elev2_bruger_nocase, holdlaer_laerer_nocase: user names and initials in any letter case",
       [] {
         return std::vector<std::string>{
             "CREATE INDEX IF NOT EXISTS elev2_bruger_nocase ON elev2 (bruger COLLATE NOCASE)",
             "CREATE INDEX IF NOT EXISTS holdlaer_laerer_nocase ON holdlaer (laerer COLLATE NOCASE)"};
       },
       // The translator writes such a comparison as lower() in the "C" collation.
       [] {
         return std::vector<std::string>{
             "CREATE INDEX IF NOT EXISTS elev2_bruger_nocase ON elev2 (lower(CAST(bruger AS text) COLLATE \"C\"))",
             "CREATE INDEX IF NOT EXISTS holdlaer_laerer_nocase ON holdlaer "
             "(lower(CAST(laerer AS text) COLLATE \"C\"))"};
       }},

      // The depot's triggers do the same work in fewer and shorter bodies, which every
      // request that opens the depot parses. PostgreSQL's triggers are functions kept
      // apart from a connection's start: nothing to do there.
      {12, "the triggers of titles, persons and loans in fewer and shorter bodies", fewerTriggerStatements,
       [] { return std::vector<std::string>{}; }},

      // Two indexes that another one has made redundant, each parsed by every request that
      // opens the depot: a title's loans are found by ud2_bognummer_elevnummer (step 5),
      // which leads with the book number, and a user name is only ever compared in any
      // letter case, through elev2_bruger_nocase (step 11). Neither is a key: no row
      // depends on them. PostgreSQL keeps both: they cost its requests nothing, and its
      // plans stay as they are.
      {13, "ud2_bognummer and elev2_bruger dropped: other indexes find the same rows",
       [] {
         return std::vector<std::string>{"DROP INDEX IF EXISTS ud2_bognummer", "DROP INDEX IF EXISTS elev2_bruger"};
       },
       [] { return std::vector<std::string>{}; }},

      // The list of every title with its number of loans walks an index that holds the
      // columns it shows, and finds each title's number by one look-up. PostgreSQL has
      // the number by its key already (wm_bogudlaan's primary key).
      {14, "bog2_bognummer_liste and wm_bogudlaan by its key: every title with its loans in one walk",
       titleListStatements,
       [] {
         return std::vector<std::string>{
             "CREATE INDEX IF NOT EXISTS bog2_bognummer_liste ON bog2 (bognummer, titel, forfatter, fag, total)"};
       }},
  };
  return list;
}

bool hasAnyTable(Connection& db) { return !db.tableNames().empty(); }

[[noreturn]] void refuseNewer(int version) {
  throw DbError("Depotet har skemaversion " + std::to_string(version) +
                ", men denne udgave af WebMUNO kender kun til version " +
                std::to_string(newestSchemaVersion()) +
                ". Depotet er ikke ændret; brug en nyere udgave af programmet.");
}

// The upgrade's one transaction: the depot's writing transaction on its own, a savepoint
// inside a caller's transaction.
class UpgradeTransaction {
 public:
  explicit UpgradeTransaction(Connection& db) : db_(db), nested_(db.inTransaction()) {
    if (nested_)
      db_.exec("SAVEPOINT schema_upgrade", "");
    else
      db_.beginWrite();
  }
  ~UpgradeTransaction() {
    if (done_) return;
    if (!nested_) {
      db_.rollback();
      return;
    }
    try {
      db_.exec("ROLLBACK TO schema_upgrade; RELEASE schema_upgrade", "");
    } catch (const DbError&) {
    }
  }
  void commit() {
    if (nested_)
      db_.exec("RELEASE schema_upgrade", "");
    else
      db_.commit();
    done_ = true;
  }

 private:
  Connection& db_;
  bool nested_;
  bool done_ = false;
};

void recordVersion(Connection& db, int version) {
  if (db.engine() == Engine::Sqlite) return db.exec("PRAGMA user_version = " + std::to_string(version), "");
  db.exec("CREATE TABLE IF NOT EXISTS wm_schema (version integer NOT NULL); DELETE FROM wm_schema; "
          "INSERT INTO wm_schema (version) VALUES (" + std::to_string(version) + ")", "");
}

// Runs the steps above `from` up to `to` and records `to`; inside the transaction.
std::vector<SchemaStepInfo> runSteps(Connection& db, int from, int to = newestSchemaVersion()) {
  std::vector<SchemaStepInfo> ran;
  const bool postgres = db.engine() == Engine::Postgres;
  for (const SchemaStep& step : steps()) {
    if (step.version <= from || step.version > to) continue;
    const std::vector<std::string> statements = postgres && step.postgres ? step.postgres() : step.sql();
    for (const std::string& sql : statements) {
      try {
        db.exec(sql, "");
      } catch (const DbError& error) {
        throw DbError("Kan ikke opgradere depotet til skemaversion " + std::to_string(step.version) +
                      " (" + step.summary + "): " + error.what());
      }
    }
    ran.push_back({step.version, step.summary});
  }
  // Every table of the depot in PostgreSQL, new ones included, tells the audit trail
  // which rows a write changes.
  if (postgres) db.exec("SELECT wm_watch_tables()", "Kan ikke opgradere depotet");
  recordVersion(db, to);
  return ran;
}

}  // namespace

int newestSchemaVersion() { return steps().back().version; }

const std::vector<SchemaStepInfo>& schemaSteps() {
  static const std::vector<SchemaStepInfo> infos = [] {
    std::vector<SchemaStepInfo> out;
    for (const SchemaStep& step : steps()) out.push_back({step.version, step.summary});
    return out;
  }();
  return infos;
}

int recordedSchemaVersion(Connection& db) {
  auto first = [&](const char* sql) {
    std::unique_ptr<EngineStatement> st = db.prepare(sql);
    return st->step() ? st->column(0).i : -1;
  };
  long long version = -1;
  try {
    if (db.engine() == Engine::Sqlite)
      version = first("PRAGMA user_version");
    else
      version = first("SELECT to_regclass('wm_schema') IS NOT NULL") == 1
                    ? first("SELECT coalesce(max(version), 0) FROM wm_schema")
                    : 0;
  } catch (const DbError& error) {
    throw DbError(std::string("Kan ikke læse depotets skemaversion: ") + error.what());
  }
  if (version < 0) throw DbError("Kan ikke læse depotets skemaversion");
  return int(version);
}

SchemaUpgrade upgradeSchema(Connection& db) {
  SchemaUpgrade result;
  result.from = result.to = recordedSchemaVersion(db);
  if (result.from == newestSchemaVersion()) return result;
  if (result.from > newestSchemaVersion()) refuseNewer(result.from);
  if (result.from == 0 && !hasAnyTable(db)) return result;

  UpgradeTransaction transaction(db);
  // Another process may have upgraded while this one waited for the lock.
  result.from = recordedSchemaVersion(db);
  if (result.from > newestSchemaVersion()) refuseNewer(result.from);
  if (result.from == newestSchemaVersion()) {
    result.to = result.from;
    transaction.commit();
    return result;
  }
  result.unrecorded = result.from == 0;
  result.ran = runSteps(db, result.unrecorded ? 0 : result.from);
  transaction.commit();
  result.to = newestSchemaVersion();
  return result;
}

void createSchema(Connection& db, int version) {
  UpgradeTransaction transaction(db);
  const int from = recordedSchemaVersion(db);
  if (from > newestSchemaVersion()) refuseNewer(from);
  runSteps(db, from, version);
  transaction.commit();
}

int recordedSchemaVersion(sqlite3* db) { return recordedSchemaVersion(*borrowSqlite(db)); }
SchemaUpgrade upgradeSchema(sqlite3* db) { return upgradeSchema(*borrowSqlite(db)); }
void createSchema(sqlite3* db, int version) { createSchema(*borrowSqlite(db), version); }

}  // namespace data
