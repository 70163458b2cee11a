// The reading rules of the confirmation forms and the item rules of the depot export:
// numbers, recall boxes, sub-group box names, export values and the depot password.
#include "pages/orders/confirmation.h"

#include <gtest/gtest.h>

#include "data/error.h"
#include "pages/orders/depot_transfer.h"

namespace {

TEST(ParseInteger, WholeNumbersOnly) {
  struct Case {
    const char* text;
    std::optional<long long> want;
  } cases[] = {
      {"123", 123}, {"-4", -4}, {"+7", 7}, {"007", 7}, {"999999999999999999", 999999999999999999LL},
      {"", std::nullopt}, {"-", std::nullopt}, {"12a", std::nullopt}, {" 1", std::nullopt},
      {"1.0", std::nullopt}, {"1234567890123456789", std::nullopt}, {"12\" or 1=1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(orders::parseInteger(c.text), c.want) << c.text;
  EXPECT_THROW(orders::requireInteger("x1"), data::DbError);
}

TEST(RecallBox, ClassBeforeTheLastAmpersandBookAfterIt) {
  struct Case {
    const char* line;
    const char* cls;
    const char* book;
  } cases[] = {
      {"3a&123=on", "3a", "123"},
      {"2b  Fys&12=on", "2b  Fys", "12"},
      {"A&B&7=on", "A&B", "7"},     // a class name holding "&"
      {"x=y&7=on", "x=y", "7"},     // and one holding "="
      {"3a&123", "3a", "123"},      // no value
      {"3a=on", "", "3a"},          // no "&": the name is the book text (no number)
      {"&5=on", "", "5"},
  };
  for (const Case& c : cases) {
    orders::RecallBox box = orders::splitRecallBox(c.line);
    EXPECT_EQ(box.cls, c.cls) << c.line;
    EXPECT_EQ(box.book, c.book) << c.line;
  }
}

TEST(SubGroupBoxes, RowKeyAndRowNumber) {
  EXPECT_EQ(orders::subGroupRowKey("12", "2b  Fys"), "ho122b§§Fys");
  EXPECT_EQ(orders::subGroupRowKey("123", "3c"), "ho1233c");
  struct Case {
    const char* name;
    std::optional<size_t> want;
  } cases[] = {
      {"ho122b§§Fys_1", 1},
      {"ho122b§§Fys_3", 3},
      {"ho122b§§Fys_4", std::nullopt},    // past the class's three students
      {"ho122b§§Fys_0", std::nullopt},    // the order page's whole-class box
      {"ho122b§§Fys_3_1", std::nullopt},  // a fixed group's box
      {"ho122b§§Fys_", std::nullopt},
      {"ho122b§§Fys_-1", std::nullopt},
      {"ho122b§§Fys", std::nullopt},
      {"ho1233c_1", std::nullopt},        // another order's box
      {"ho122b§§Fysik_1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(orders::studentRowOfBox(c.name, "ho122b§§Fys", 3), c.want) << c.name;
}

TEST(ExportItems, NoValueEndsItsItem) {
  struct Case {
    const char* value;
    const char* want;
  } cases[] = {
      {"Fysik C", "\"kommentar=Fysik C\"<BR>"},
      {"", "\"kommentar=\"<BR>"},
      {"a<b & \"c\"", "\"kommentar=a<b & \"c\"\"<BR>"},
      {"x<BR>y", "\"kommentar=x&lt;BR>y\"<BR>"},
      {"x<br>\"Slutpost=nu\"<Br>", "\"kommentar=x&lt;br>\"Slutpost=nu\"&lt;Br>\"<BR>"},
      {"<BR", "\"kommentar=<BR\"<BR>"},
      {"to\r\nlinjer\n", "\"kommentar=to  linjer \"<BR>"},
  };
  for (const Case& c : cases) EXPECT_EQ(orders::exportItem("kommentar", c.value), c.want) << c.value;
}

TEST(DepotPassword, LetterCaseIgnoredEmptyNeverMatches) {
  EXPECT_TRUE(orders::depotPasswordMatches("depotkode", "DepotKode"));
  EXPECT_TRUE(orders::depotPasswordMatches("blåbær", "BLÅBÆR"));
  EXPECT_FALSE(orders::depotPasswordMatches("DepotKode ", "DepotKode"));
  EXPECT_FALSE(orders::depotPasswordMatches("", ""));
  EXPECT_FALSE(orders::depotPasswordMatches("x", ""));
}

}  // namespace
