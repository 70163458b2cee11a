// The depot schema: the columns the pages name, the positions whole-row appends write,
// the webparam widths the pages test, and the membership-list convention.
#include "data/schema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/error.h"

namespace {

struct ColumnInfo {
  std::string name, type;
};

class SchemaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    data::createSchema(db_);
  }
  void TearDown() override { sqlite3_close(db_); }

  std::vector<ColumnInfo> columns(const std::string& table) {
    std::vector<ColumnInfo> out;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(
        sqlite3_prepare_v2(db_, ("PRAGMA table_info(\"" + table + "\")").c_str(), -1, &st, nullptr),
        SQLITE_OK);
    while (sqlite3_step(st) == SQLITE_ROW)
      out.push_back({reinterpret_cast<const char*>(sqlite3_column_text(st, 1)),
                     reinterpret_cast<const char*>(sqlite3_column_text(st, 2))});
    sqlite3_finalize(st);
    return out;
  }

  // 1-based position of a column, 0 when missing (names compare without ASCII case).
  int position(const std::string& table, const std::string& column) {
    const auto list = columns(table);
    for (size_t i = 0; i < list.size(); ++i)
      if (sqlite3_stricmp(list[i].name.c_str(), column.c_str()) == 0) return int(i) + 1;
    return 0;
  }

  int run(const std::string& sql) {
    return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  }

  long long scalar(const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    long long value = -1;
    if (sqlite3_step(st) == SQLITE_ROW) value = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return value;
  }

  sqlite3* db_ = nullptr;
};

// Every column the pages name, table by table, with the declared type the field layer
// formats it by.
TEST_F(SchemaTest, HoldsEveryNamedColumnWithItsType) {
  struct Case {
    const char *table, *column, *type;
  };
  const Case cases[] = {
      {"elev2", "elevnr", "INTEGER"},
      {"elev2", "klasse", "TEXT"},
      {"elev2", "postnr og by", "TEXT"},
      {"elev2", "kortnavn", "TEXT"},
      {"elev2", "bruger", "TEXT"},
      {"elev2", "tid", "TEXT"},
      {"elev2", "telefon", "TEXT"},
      {"elev2", "stamklasse", "TEXT"},
      {"bog2", "bognummer", "INTEGER"},
      {"bog2", "pris", "REAL"},
      {"bog2", "ebog", "BOOLEAN"},
      {"bog2", "svind", "INTEGER"},
      {"bog2", "plads", "TEXT"},
      {"bog2", "total", "INTEGER"},
      {"ud2", "afleveres", "DATE"},
      {"ud2", "fixpris", "REAL"},
      {"ud2", "kvitlist", "INTEGER"},
      {"ud2", "RFID", "TEXT"},
      {"ud2", "ebog", "BOOLEAN"},
      {"hold2win", "lærer", "TEXT"},
      {"hold2win", "hjemkaldt", "BOOLEAN"},
      {"hold2win", "hjemdato", "DATE"},
      {"hold2win", "aendret", "DATE"},
      {"hold2win", "Hjem_antal", "INTEGER"},
      {"lptabel", "kode", "TEXT"},
      {"lptabel", "cpr", "TEXT"},
      {"lptabel", "email", "TEXT"},
      {"lptabel", "seneste_aarsslut", "DATETIME"},
      {"holdfuld", "lærer", "TEXT"},
      {"holdfuld", "kode", "TEXT"},
      {"holdlaer", "kode", "TEXT"},
      {"holdfremtid", "lærer", "TEXT"},
      {"holdmidl", "manko", "INTEGER"},
      {"holdmidl", "forceres", "TEXT"},
      {"holdmidl", "status", "TEXT"},
      {"fag2", "ansvar", "TEXT"},
      {"elevhold", "unr", "INTEGER"},
      {"webbestil", "udlever", "BOOLEAN"},
      {"webbestil", "Dato", "DATETIME"},
      {"webbestil_elev", "Slutdato", "TEXT"},
      {"reservation", "redigeret", "TEXT"},
      {"reservation", "uddato", "TEXT"},
      {"reservation", "hjemdato", "TEXT"},
      {"webknapper", "aktiv", "BOOLEAN"},
      {"webknapper", "knapnavn", "TEXT"},
      {"webparam", "websmtpuser", "TEXT"},
      {"webparam", "ej_forts_fjern", "BOOLEAN"},
      {"ftp", "LMS_sign", "TEXT"},
      {"billeder", "Billede", "BLOB"},
      {"kantinemenu", "Beskrivelse", "TEXT"},
      {"varer", "navn", "TEXT"},
      {"eannumre", "ean", "TEXT"},
      {"eannumre", "bognummer", "INTEGER"},
      {"blacklst", "elevnr", "INTEGER"},
      {"rave", "elevnummer", "INTEGER"},
  };
  for (const Case& c : cases) {
    const int at = position(c.table, c.column);
    ASSERT_GT(at, 0) << c.table << "." << c.column;
    EXPECT_EQ(columns(c.table)[at - 1].type, c.type) << c.table << "." << c.column;
  }
}

TEST_F(SchemaTest, DeclaresOnlyTheTypesTheFieldLayerKnows) {
  const std::vector<std::string> known = {"INTEGER",  "REAL",    "TEXT", "DATE",
                                          "DATETIME", "BOOLEAN", "BLOB"};
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'wm_%'", -1, &st,
                               nullptr),
            SQLITE_OK);
  int tables = 0;
  while (sqlite3_step(st) == SQLITE_ROW) {
    const std::string table = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    ++tables;
    for (const ColumnInfo& c : columns(table))
      EXPECT_NE(std::find(known.begin(), known.end(), c.type), known.end())
          << table << "." << c.name;
  }
  sqlite3_finalize(st);
  EXPECT_EQ(tables, 26);
}

// The pages append whole rows by position; the named columns must sit where the values go.
TEST_F(SchemaTest, PlacesColumnsWhereWholeRowAppendsWriteThem) {
  struct Case {
    const char *table, *column;
    int position;
  };
  const Case cases[] = {
      {"ud2", "elevnummer", 1},
      {"ud2", "bognummer", 2},
      {"ud2", "uddato", 7},
      {"hold2win", "holdnr", 1},
      {"hold2win", "bognummer", 2},
      {"hold2win", "status", 4},
      {"hold2win", "lærer", 5},
      {"hold2win", "uddato", 7},
      {"reservation", "resnr", 1},
      {"reservation", "bognummer", 2},
      {"reservation", "laerer", 3},
      {"reservation", "hold", 4},
      {"reservation", "antal", 8},
      {"webbestil_elev", "laerer", 1},
      {"webbestil_elev", "hold", 2},
      {"webbestil_elev", "bognummer", 3},
      {"webbestil_elev", "elevnummer", 4},
      {"webbestil_elev", "Slutdato", 5},
      {"webbestil", "resnr", 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(position(c.table, c.column), c.position) << c.table << "." << c.column;

  EXPECT_EQ(columns("reservation").size(), 12u);
  EXPECT_EQ(columns("webbestil_elev").size(), 5u);
  // The columns the pages name besides the appended ones lie beyond the nine values;
  // in reservation the dates and `redigeret` fill the slots the append leaves empty.
  for (const char* column : {"afleveres", "fixpris", "ebog", "kvitlist", "RFID"})
    EXPECT_GT(position("ud2", column), 9) << column;
  for (const char* column : {"fag", "hjemkaldt", "hjemdato", "aendret", "Hjem_antal"})
    EXPECT_GT(position("hold2win", column), 9) << column;
  for (const char* column : {"uddato", "hjemdato", "redigeret"}) {
    const int at = position("reservation", column);
    EXPECT_TRUE(at == 5 || at == 6 || (at >= 9 && at <= 11)) << column << " at " << at;
  }
}

// The order page's nine-value append and the individual-loan page's nine-value append,
// done positionally, land in the named columns.
TEST_F(SchemaTest, NineValueAppendsFillTheNamedColumns) {
  auto firstNine = [&](const std::string& table) {
    std::string list;
    const auto all = columns(table);
    for (size_t i = 0; i < 9; ++i) list += (i ? ",\"" : "\"") + all[i].name + "\"";
    return list;
  };
  ASSERT_EQ(run("INSERT INTO hold2win (" + firstNine("hold2win") +
                ") VALUES ('1y DA', 520850, NULL, 'BS', 'KHJ', NULL, '2026-05-01', NULL, 0)"),
            SQLITE_OK);
  EXPECT_EQ(scalar("SELECT count(*) FROM hold2win WHERE holdnr='1y DA' AND bognummer=520850 AND "
                   "status='BS' AND \"lærer\"='KHJ' AND uddato='2026-05-01' AND hjemkaldt IS NULL"),
            1);
  ASSERT_EQ(run("INSERT INTO ud2 (" + firstNine("ud2") +
                ") VALUES (1001, 520850, NULL, NULL, 'KHJ', NULL, '2026-05-01', NULL, NULL)"),
            SQLITE_OK);
  EXPECT_EQ(scalar("SELECT count(*) FROM ud2 WHERE elevnummer=1001 AND bognummer=520850 AND "
                   "uddato='2026-05-01' AND afleveres IS NULL AND kvitlist IS NULL"),
            1);
}

// webparam columns read only when the table has at least N columns lie within the first N;
// the columns read unconditionally come before the first such width.
TEST_F(SchemaTest, WebparamColumnsSitWithinTheWidthsThePagesTest) {
  struct Case {
    const char* column;
    int width;
  };
  const Case cases[] = {{"stylesheet", 19}, {"webkode", 29},   {"datovalg", 34},   {"valg", 34},
                        {"art", 34},        {"valgtekst", 38}, {"medtag_pris", 43}};
  for (const Case& c : cases) {
    const int at = position("webparam", c.column);
    EXPECT_GT(at, 0) << c.column;
    EXPECT_LE(at, c.width) << c.column;
  }
  EXPECT_GE(columns("webparam").size(), 43u);
  for (const char* column :
       {"hjemkaldte", "lectiokode", "webmuno_elevnavne", "billede", "farve", "startfarve", "Bestil",
        "Hjemkald", "vis_ikke_menu", "elevnavn", "websmtpuser", "ej_forts_fjern"}) {
    const int at = position("webparam", column);
    EXPECT_GT(at, 0) << column;
    EXPECT_LT(at, 19) << column;
  }
  // The year-end stamp is written only in a teachers table of more than six columns.
  EXPECT_GT(columns("lptabel").size(), 6u);
}

// The next-year lists join holdmidl and holdfremtid and test an unqualified `lærer`: it
// must name the team's teachers in holdfremtid, not be ambiguous.
TEST_F(SchemaTest, NextYearListsFindTheTeacherThroughTheTeam) {
  ASSERT_EQ(
      run("INSERT INTO holdfremtid VALUES ('2a Da', 'KHJ,MB', 28, 'Da');"
          "INSERT INTO holdmidl (resnr, holdnavn, bognummer, fag) VALUES (1, '2a Da', 7, 'Da');"
          "INSERT INTO bog2 (bognummer, titel) VALUES (7, 'Dansk i brug')"),
      SQLITE_OK);
  EXPECT_EQ(scalar("select count(*) from holdmidl h, holdfremtid f, bog2 b "
                   "where (upper(lærer) = upper('MB') or ','||upper(lærer)||',' like "
                   "'%,'||upper('MB')||',%') "
                   "and h.holdnavn=f.holdnavn and h.bognummer=b.bognummer"),
            1);
}

TEST_F(SchemaTest, MembershipListsTellATeamFromTeamsItsNameBegins) {
  ASSERT_EQ(run("INSERT INTO elev2 (elevnr, klasse) VALUES (1, ',1y,1y DA,'), (2, ',1x,1y DA,'),"
                "(3, ',1y,'), (9001, ',Lærer,')"),
            SQLITE_OK);
  struct Case {
    const char* pattern;
    long long members;
  };
  const Case cases[] = {{"%,1y,%", 2}, {"%,1y DA,%", 2}, {"%,1y D,%", 0}, {"%,1x,%", 1}};
  for (const Case& c : cases)
    EXPECT_EQ(
        scalar(std::string("SELECT count(*) FROM elev2 WHERE klasse LIKE '") + c.pattern + "'"),
        c.members)
        << c.pattern;
  EXPECT_EQ(
      scalar("SELECT count(*) FROM elev2 WHERE klasse LIKE ',%' AND klasse NOT LIKE ',Lærer%'"), 3);
}

TEST_F(SchemaTest, UniqueOnlyWhereTheDepotKeepsAKey) {
  struct Case {
    const char* insertTwice;
    bool secondRefused;
  };
  const Case cases[] = {
      {"INSERT INTO webbestil_elev VALUES ('KHJ', '1a Da', 5, 1001, NULL)", true},
      {"INSERT INTO billeder VALUES (1001, x'FFD8')", true},
      {"INSERT INTO bog2 (bognummer) VALUES (520850)", true},
      {"INSERT INTO elev2 (elevnr) VALUES (1001)", true},
      {"INSERT INTO hold2win (holdnr, bognummer) VALUES ('1a Da', 5)", false},
      {"INSERT INTO webbestil (resnr, holdnavn) VALUES (NULL, '1a Da')", false},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(run(c.insertTwice), SQLITE_OK) << c.insertTwice;
    EXPECT_EQ(run(c.insertTwice) != SQLITE_OK, c.secondRefused) << c.insertTwice;
  }
}

TEST_F(SchemaTest, LeavesExistingTablesAndRowsAlone) {
  ASSERT_EQ(run("INSERT INTO lptabel (laerer, kode) VALUES ('KHJ', 'hemmelig')"), SQLITE_OK);
  ASSERT_EQ(run("BEGIN"), SQLITE_OK);  // a caller's open transaction may hold the call
  data::createSchema(db_);
  ASSERT_EQ(run("COMMIT"), SQLITE_OK);
  EXPECT_EQ(scalar("SELECT count(*) FROM lptabel WHERE kode='hemmelig'"), 1);
}

// ---------------------------------------------------------------- schema versions

class SchemaVersionTest : public SchemaTest {
 protected:
  void SetUp() override { ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK); }

  void runAll(const std::vector<std::string>& statements) {
    for (const std::string& sql : statements) ASSERT_EQ(run(sql), SQLITE_OK) << sql;
  }
  long long tableCount() { return scalar("SELECT count(*) FROM sqlite_master WHERE type = 'table'"); }
};

// Steps are numbered 1, 2, ... without a gap or a repeat (two branches that both add
// "the next step" meet here), and the newest version is the last one's.
TEST_F(SchemaVersionTest, StepsAreNumberedOneByOne) {
  const auto& steps = data::schemaSteps();
  ASSERT_FALSE(steps.empty());
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].version, int(i) + 1);
    EXPECT_FALSE(steps[i].summary.empty());
  }
  EXPECT_EQ(data::newestSchemaVersion(), steps.back().version);
}

// What the upgrade finds and does, from each starting point a depot can be at.
TEST_F(SchemaVersionTest, UpgradeRunsTheMissingStepsOnce) {
  const int newest = data::newestSchemaVersion();
  struct Case {
    const char* name;
    int recorded;    // user_version set before the upgrade; -1: made by createSchema
    bool tables;     // the version-1 tables are there
    int from, firstStep;  // what the upgrade reports; firstStep 0: no step ran
    bool unrecorded;
  };
  const Case cases[] = {
      {"new depot", -1, true, newest, 0, false},
      {"made before versions were recorded", 0, true, 0, 1, true},
      {"recorded at version 1", 1, true, 1, 2, false},
      {"empty file: no depot, left alone", 0, false, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sqlite3_close(db_);
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    if (c.recorded < 0) data::createSchema(db_);
    if (c.tables && c.recorded >= 0) runAll(data::versionOneStatements());
    if (c.recorded >= 0) {
      ASSERT_EQ(run("PRAGMA user_version = " + std::to_string(c.recorded)), SQLITE_OK);
    }
    const long long tablesBefore = tableCount();

    const data::SchemaUpgrade upgrade = data::upgradeSchema(db_);
    EXPECT_EQ(upgrade.from, c.from);
    EXPECT_EQ(upgrade.unrecorded, c.unrecorded);
    if (c.firstStep == 0) {
      EXPECT_TRUE(upgrade.ran.empty());
      EXPECT_EQ(tableCount(), tablesBefore);
      continue;
    }
    ASSERT_EQ(upgrade.ran.size(), size_t(newest - c.firstStep + 1));
    EXPECT_EQ(upgrade.ran.front().version, c.firstStep);
    EXPECT_EQ(upgrade.to, newest);
    EXPECT_EQ(data::recordedSchemaVersion(db_), newest);
    EXPECT_TRUE(data::upgradeSchema(db_).ran.empty()) << "a second upgrade has nothing to do";
  }
}

// A depot of a newer program is refused before anything is written.
TEST_F(SchemaVersionTest, RefusesANewerDepot) {
  data::createSchema(db_);
  const int newer = data::newestSchemaVersion() + 1;
  ASSERT_EQ(run("PRAGMA user_version = " + std::to_string(newer)), SQLITE_OK);
  try {
    data::upgradeSchema(db_);
    FAIL() << "a newer depot was accepted";
  } catch (const data::DbError& e) {
    EXPECT_NE(std::string(e.what()).find("skemaversion " + std::to_string(newer)), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(data::recordedSchemaVersion(db_), newer);
}

// A step that fails leaves the depot exactly as it was: here an old depot whose students
// repeat a number that the depot's unique index must refuse.
TEST_F(SchemaVersionTest, FailedUpgradeLeavesTheDepotAsItWas) {
  ASSERT_EQ(run("CREATE TABLE elev2 (elevnr INTEGER, fornavn TEXT)"), SQLITE_OK);
  ASSERT_EQ(run("INSERT INTO elev2 VALUES (1001, 'Ida'), (1001, 'Jeppe')"), SQLITE_OK);
  EXPECT_THROW(data::upgradeSchema(db_), data::DbError);
  EXPECT_EQ(data::recordedSchemaVersion(db_), 0);
  EXPECT_EQ(tableCount(), 1);
  EXPECT_EQ(scalar("SELECT count(*) FROM elev2"), 2);
  EXPECT_EQ(sqlite3_get_autocommit(db_), 1) << "the upgrade's transaction was left open";
}

}  // namespace
