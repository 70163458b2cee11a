// Danish order of names and titles on the real store: a session that asks for it sorts
// text A-Z, then Æ, Ø, Å, with accents and letter case (capital first, as Danish has it)
// only between otherwise equal names; numbers keep their order; a session that does not
// ask keeps byte order. The same on both engines (PostgreSQL: its ICU collation "da-x-icu").
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/collation.h"
#include "data/db.h"
#include "temp_depot.h"

namespace {

const char* const kNames =
    "CREATE TABLE navne (nr INTEGER, navn TEXT);"
    "INSERT INTO navne VALUES (1, 'Åse'), (2, 'Øjvind'), (3, 'Ærmeline'), (4, 'anders'), (5, 'Zenia'),"
    " (6, 'Anders'), (7, 'Åge'), (8, 'bo'), (9, 'Écru'), (10, NULL), (11, 'Ebbe');";

class DanishOrderTest : public ::testing::TestWithParam<data::Engine> {
 protected:
  std::string column(const std::string& sql) { return store_.firstColumn(sql); }

  TempDepotSession store_{"danish_order_test", kNames, true, GetParam()};
  data::Session& session_ = store_.session;
};

TEST_P(DanishOrderTest, NamesSortAsADanishReaderExpects) {
  struct Case {
    const char* sql;
    const char* want;
  } cases[] = {
      {"select navn from navne order by navn", "|Anders|anders|bo|Ebbe|Écru|Zenia|Ærmeline|Øjvind|Åge|Åse|"},
      {"select navn from navne order by navn desc", "Åse|Åge|Øjvind|Ærmeline|Zenia|Écru|Ebbe|bo|anders|Anders||"},
      // Numbers keep their order; a computed name sorts like a stored one.
      {"select nr from navne where nr > 7 order by nr", "8|9|10|11|"},
      {"select \"x\"+navn as n from navne where nr in (1, 3, 4) order by n", "xanders|xÆrmeline|xÅse|"},
      // Distinct names, ordered by the column or by its alias.
      {"select distinct navn from navne where nr in (1, 2, 5, 6) order by navn", "Anders|Zenia|Øjvind|Åse|"},
      {"select distinct navn as felt from navne where nr in (1, 2, 5, 6) order by felt desc", "Åse|Øjvind|Zenia|Anders|"},
  };
  session_.sortTextInDanish();
  ASSERT_FALSE(session_.textOrder().empty());
  for (const Case& c : cases) EXPECT_EQ(column(c.sql), c.want) << c.sql;
}

TEST_P(DanishOrderTest, WithoutAskingTheOrderIsByBytes) {
  EXPECT_EQ(column("select navn from navne where nr in (1, 2, 3, 4, 6) order by navn"),
            "Anders|anders|Åse|Ærmeline|Øjvind|");
}

// Plain texts (ASCII letters, digits, spaces: initials, classes, book numbers) are
// compared without ICU; every pair of the texts of up to three such characters, "aa" in
// any case among them, must come out in the order ICU gives.
TEST(DanishOrder, PlainTextsCompareAsIcuComparesThem) {
  if (data::compareByIcu("a", "b") == 2) GTEST_SKIP() << "ICU is not there";
  const std::string alphabet = " 09aAbBzZ";
  std::vector<std::string> texts{""};
  for (size_t from = 0, length = 1; length <= 3; ++length) {
    const size_t to = texts.size();
    for (size_t k = from; k < to; ++k)
      for (char c : alphabet) texts.push_back(texts[k] + c);
    from = to;
  }
  texts.insert(texts.end(), {"1a Da", "1a", "1aDa", "10b", "9b", "KHJ", "khj", "LSØ", "Ærø", "Åse", "Aase", "æble"});
  int wrong = 0;
  for (const std::string& a : texts)
    for (const std::string& b : texts)
      if (data::compareInDanish(a, b) != data::compareByIcu(a, b) && ++wrong <= 5)
        ADD_FAILURE() << "\"" << a << "\" against \"" << b << "\": " << data::compareInDanish(a, b) << ", ICU "
                      << data::compareByIcu(a, b);
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Engines, DanishOrderTest, ::testing::ValuesIn(kEngines), engineName);

}  // namespace
