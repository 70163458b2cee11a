// The number of loans the depot keeps per title (wm_bogudlaan) on each engine: it follows
// every write of the loans, made as the shell or the desktop bridge makes it (plain SQL,
// no function of the pages), and always equals a count of the loans themselves.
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
    store_.depot.exec(w.sql);
    EXPECT_EQ(kept(), w.want) << w.sql;
    EXPECT_EQ(counted(), w.want) << w.sql;
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, TitleLoanCountTest, ::testing::ValuesIn(kEngines), engineName);

}  // namespace
