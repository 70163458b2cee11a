// The values the depot's triggers keep, on each engine: each title's number of loans
// (wm_bogudlaan) and the date of the loans' last change (wm_changes), each title's search
// text (bog2.wm_soegetekst) and the entries of each person's class list (wm_elevklasse).
// They follow every write, made as the shell or the desktop bridge makes it (plain SQL,
// no function of the pages), and always equal the values made again from the rows.
#include <gtest/gtest.h>

#include <string>

#include "data/db.h"
#include "temp_depot.h"

namespace {

// Four titles; two loans of title 1, one of 2, one of 3 without a borrower, one borrower's
// loan without a book number.
const char* const kLoans =
    "INSERT INTO bog2 (bognummer, titel) VALUES (1, 'A'), (2, 'B'), (3, 'C'), (4, 'D');"
    "INSERT INTO ud2 (elevnummer, bognummer) VALUES (10, 1), (11, 1), (12, 2), (NULL, 3), (13, NULL);";

class TitleLoanCountTest : public ::testing::TestWithParam<data::Engine> {
 protected:
  // Each title's kept number, in book number order.
  std::string kept() {
    return store_.firstColumn(
        "select coalesce((select wm_bogudlaan.antal from wm_bogudlaan where wm_bogudlaan.bognummer=bog2.bognummer), 0) "
        "from bog2 order by bog2.bognummer");
  }
  // The same counted from the loans.
  std::string counted() {
    return store_.firstColumn(
        "select (select count(ud2.elevnummer) from ud2 where ud2.bognummer=bog2.bognummer) from bog2 "
        "order by bog2.bognummer");
  }

  TempDepotSession store_{"title_loan_count_test", kLoans, true, GetParam()};
};

TEST_P(TitleLoanCountTest, FollowsEveryWriteOfTheLoans) {
  EXPECT_EQ(kept(), "2|1|0|0|");
  struct Write {
    const char* sql;
    const char* want;  // the numbers of titles 1 to 4 afterwards
  } writes[] = {
      {"INSERT INTO ud2 (elevnummer, bognummer) VALUES (14, 3)", "2|1|1|0|"},
      {"UPDATE ud2 SET bognummer = 4 WHERE elevnummer = 11", "1|1|1|1|"},                    // moved to another title
      {"UPDATE ud2 SET elevnummer = 15 WHERE bognummer = 3 AND elevnummer IS NULL", "1|1|2|1|"},  // gets a borrower
      {"UPDATE ud2 SET elevnummer = NULL WHERE elevnummer = 12", "1|0|2|1|"},                // loses its borrower
      {"UPDATE ud2 SET bognummer = 2 WHERE elevnummer = 13", "1|1|2|1|"},                    // gets a book number
      {"UPDATE ud2 SET bognummer = NULL WHERE elevnummer = 14", "1|1|1|1|"},                 // loses its book number
      {"DELETE FROM ud2 WHERE elevnummer = 10", "0|1|1|1|"},
      {"UPDATE ud2 SET afleveres = '2027-01-01', kvitlist = 1", "0|1|1|1|"},                 // other columns
      {"INSERT INTO ud2 (elevnummer, bognummer) VALUES (16, 4), (17, 4), (18, 5)", "0|1|1|3|"},
      {"DELETE FROM ud2", "0|0|0|0|"},
  };
  for (const Write& w : writes) {
    store_.depot.exec("DELETE FROM wm_changes");
    store_.depot.exec(w.sql);
    EXPECT_EQ(kept(), w.want) << w.sql;
    EXPECT_EQ(counted(), w.want) << w.sql;
    // Every write of the loans dates their last change.
    EXPECT_EQ(store_.firstColumn("select tabel from wm_changes where changed is not null"), "ud2|") << w.sql;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, TitleLoanCountTest, ::testing::ValuesIn(kEngines), engineName);

// Titles whose texts hold blanks, Latin-1 letters (some folded by the shell's upper(),
// some not), signs printf would read in a format, and a number.
const char* const kTitles =
    "INSERT INTO bog2 (bognummer, titel, forfatter, forlag, fag) VALUES "
    "(1, 'Dansk grammatik', 'Hansen', NULL, 'Dansk'), (2, 'æblets år på Ærø', 'øster', 'gyldendal', 'dansk'), "
    "(3, 'Économie à la française', 'Müller ÿ', 'x×y÷z', NULL), (4, NULL, NULL, NULL, NULL), "
    "(5, '100%s rabat', '%d', '', 'Ma');";

// Each person's class list; a person without a number, one without a list.
const char* const kPersons =
    "INSERT INTO elev2 (elevnr, fornavn, klasse) VALUES (1, 'A', ',1a,1a Ma,'), (2, 'B', ',4\"q'',Lærer,'), "
    "(3, 'C', NULL), (NULL, 'D', ',2b,');";

class KeptValuesTest : public ::testing::TestWithParam<data::Engine> {
 protected:
  bool postgres() const { return GetParam() == data::Engine::Postgres; }

  // Each title's kept search text beside the text made again from its row as the depot's
  // own connection makes it: upper-cased, with the small letters of data::kSearchTextCapitals
  // folded on SQLite (whose upper() folds ASCII only), by wm_upper() on PostgreSQL.
  void expectSearchTexts(const std::string& write) {
    const std::string joined = "coalesce(fag, '') || ' ' || coalesce(titel, '') || ' ' || coalesce(forfatter, '') "
                               "|| ' ' || coalesce(forlag, '')";
    std::string made = postgres() ? "wm_upper(" + joined + ")" : "upper(" + joined + ")";
    if (!postgres())
      for (const char* pair : {"æÆ", "øØ", "åÅ", "éÉ", "äÄ", "öÖ", "üÜ"})
        made = "replace(" + made + ", '" + std::string(pair, 2) + "', '" + std::string(pair + 2, 2) + "')";
    store_.depot.exec("DROP TABLE IF EXISTS made; CREATE TABLE made AS SELECT bognummer, " + made + " AS tekst FROM bog2");
    EXPECT_EQ(store_.firstColumn("select wm_soegetekst from bog2 order by bognummer"),
              store_.firstColumn("select tekst from made order by bognummer"))
        << write;
  }

  // The kept entries of the class lists beside the lists split at their commas.
  void expectClassEntries(const std::string& write) {
    const std::string split =
        postgres() ? "unnest(string_to_array(elev2.klasse, ',')) e(value)"
                   : "json_each('[' || replace(json_quote(elev2.klasse), ',', '\",\"') || ']') e";
    store_.depot.exec("DROP TABLE IF EXISTS made; CREATE TABLE made AS SELECT e.value AS klasse, elev2.elevnr FROM elev2, " +
                      split + " WHERE elev2.elevnr IS NOT NULL AND e.value <> ''");
    for (const char* column : {"klasse", "elevnr"})
      EXPECT_EQ(store_.firstColumn(std::string("select ") + column + " from wm_elevklasse order by elevnr, klasse"),
                store_.firstColumn(std::string("select ") + column + " from made order by elevnr, klasse"))
          << write;
  }

  TempDepotSession store_{"kept_values_test", std::string(kTitles) + kPersons, true, GetParam()};
};

TEST_P(KeptValuesTest, SearchTextsFollowEveryWriteOfTheTitles) {
  expectSearchTexts("the titles as written");
  EXPECT_EQ(store_.firstColumn("select count(*) from bog2 where wm_soegetekst is null"), "0|");
  const char* const writes[] = {
      "INSERT INTO bog2 (bognummer, titel) VALUES (6, 'Smörgåsbord')",
      "INSERT INTO bog2 (bognummer, titel) VALUES (7, 123)",
      "UPDATE bog2 SET titel = 'Ærøs åer' WHERE bognummer = 4",
      "UPDATE bog2 SET fag = NULL, forlag = 'Gyldendal' WHERE bognummer = 1",
      "UPDATE bog2 SET forfatter = 'ågård'",
      "UPDATE bog2 SET fag = 'Fysik' WHERE bognummer = 5",
      "UPDATE bog2 SET antal = 3, total = 4 WHERE bognummer = 2",  // other columns
      "INSERT INTO bog2 (bognummer, titel, fag) SELECT bognummer + 10, titel, fag FROM bog2 WHERE bognummer <= 2",
      "DELETE FROM bog2 WHERE bognummer = 3",
  };
  for (const char* write : writes) {
    store_.depot.exec(write);
    expectSearchTexts(write);
  }
}

TEST_P(KeptValuesTest, ClassEntriesFollowEveryWriteOfThePersons) {
  expectClassEntries("the persons as written");
  const char* const writes[] = {
      "INSERT INTO elev2 (elevnr, klasse) VALUES (4, ',1a,,2b,')",                 // an empty entry
      "UPDATE elev2 SET klasse = ',2b,' WHERE elevnr = 1",
      "UPDATE elev2 SET elevnr = 5 WHERE elevnr = 2",
      "UPDATE elev2 SET elevnr = 6 WHERE elevnr IS NULL",                          // gets a number
      "UPDATE elev2 SET elevnr = NULL WHERE elevnr = 4",                           // loses it
      "UPDATE elev2 SET klasse = ',3c,' WHERE elevnr = 3",                         // gets a list
      "UPDATE elev2 SET fornavn = 'X'",                                            // other columns
      "INSERT INTO elev2 (elevnr, klasse) SELECT elevnr + 10, klasse FROM elev2 WHERE elevnr IS NOT NULL",
      "DELETE FROM elev2 WHERE elevnr = 5",
      "DELETE FROM elev2",
  };
  for (const char* write : writes) {
    store_.depot.exec(write);
    expectClassEntries(write);
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, KeptValuesTest, ::testing::ValuesIn(kEngines), engineName);

}  // namespace
