// The small rules of the next-year orders: status captions, the posted order boxes,
// whole numbers, and the teacher test of the lists, run on a real depot so that
// initials with quotes or LIKE wildcards stay literal text.
#include "pages/orders/summer_orders.h"

#include <gtest/gtest.h>


#include "data/db.h"
#include "data/error.h"
#include "temp_depot.h"

namespace {

TEST(SummerStatusCaption, EveryCode) {
  struct {
    const char* status;
    const char* want;
  } cases[] = {
      {"OK", "Klar"},        {"EJ", "Kan ikke udleveres"}, {"SF", "Stoppet af fagansvarlig"},
      {"UD", "Liste udskrevet"}, {"", ""},                 {"XY", "XY"},
  };
  for (auto& c : cases) EXPECT_EQ(orders::summerStatusCaption(c.status), c.want) << c.status;
}

TEST(ParseOrderBox, BookBeforeTheFirstCommaClassUpToTheEquals) {
  struct {
    const char* line;
    const char* book;
    const char* cls;
  } cases[] = {
      {"520850,3a=on", "520850", "3a"},
      {"520850,3a Fys,x=on", "520850", "3a Fys,x"},  // a comma in the class name stays
      {"520850,=on", "520850", ""},
      {"520850,3a", "520850", "3a"},  // no "=": the class runs to the end
      {"3a=on", "", ""},              // no comma: no book number
      {"", "", ""},
  };
  for (auto& c : cases) {
    orders::OrderBox box = orders::parseOrderBox(c.line);
    EXPECT_EQ(box.bookText, c.book) << c.line;
    EXPECT_EQ(box.className, c.cls) << c.line;
  }
}

TEST(ParseWholeNumber, OnlyWholeDecimalNumbers) {
  EXPECT_EQ(orders::parseWholeNumber("520850"), 520850);
  EXPECT_EQ(orders::parseWholeNumber("-3"), -3);
  for (const char* bad : {"", " 5", "5 ", "5a", "1 or 1=1", "0x10", "+", "1234567890123456789"})
    EXPECT_FALSE(orders::parseWholeNumber(bad).has_value()) << bad;
  EXPECT_EQ(orders::bookNumberOrThrow("42"), 42);
  try {
    orders::bookNumberOrThrow("52O852");
    FAIL() << "no error";
  } catch (const data::DbError& e) {
    EXPECT_STREQ(e.what(), "'52O852' is not a valid integer value");
  }
}

TEST(TeacherMatchCondition, PlainInitialsGiveTheListsStatement) {
  EXPECT_EQ(orders::teacherMatchCondition("AB"),
            "(upper(lærer) = upper(\"AB\") or \",\"+upper(lærer)+\",\" like \"%,\"+upper(\"AB\")+\",%\")");
  EXPECT_EQ(orders::teacherMatchCondition("a\"b"),
            "(upper(lærer) = upper(\"a\"\"b\") or \",\"+upper(lærer)+\",\" like \"%,\"+upper(\"a\"\"b\")+\",%\")");
  EXPECT_EQ(orders::teacherMatchCondition("A%"),
            "(upper(lærer) = upper(\"A%\") or \",\"+upper(lærer)+\",\" like \"%,\"+upper(\"A\\%\")+\",%\" escape "
            "\"\\\")");
}

class TeacherMatchOnDepot : public ::testing::Test {
 protected:
  void SetUp() override { session_.setDatabaseName(depot_.dir().string()); }
  void TearDown() override { session_.close(); }

  std::string classesOf(const std::string& initials) {
    data::Query q(session_);
    q.setSql("select holdnavn from holdfremtid where " + orders::teacherMatchCondition(initials) +
             " order by holdnavn");
    q.open();
    std::string out;
    for (; !q.eof(); q.next()) out += q.field(size_t(0)).asString() + "|";
    return out;
  }

  TempDepot depot_{"summer_orders_test",
                   "INSERT INTO holdfremtid (holdnavn, lærer, antal, fag) VALUES"
                   " ('3a', 'ab', 25, 'DA'), ('3b', 'CD,AB', 20, 'MA'), ('3c', 'ABC', 18, 'FY'),"
                   " ('3d', 'A%,X', 5, 'FY'), ('3e', 'A\"B', 4, 'DA'), ('3f', 'XAB,CD', 3, 'DA');"};
  data::Session session_;
};

TEST_F(TeacherMatchOnDepot, WholeEntriesOfTheTeacherListOnly) {
  EXPECT_EQ(classesOf("AB"), "3a|3b|");  // not ABC, not XAB
  EXPECT_EQ(classesOf("cd"), "3b|3f|");
  EXPECT_EQ(classesOf("A%"), "3d|");     // the wildcard is a plain character
  EXPECT_EQ(classesOf("A_"), "");
  EXPECT_EQ(classesOf("a\"b"), "3e|");
  EXPECT_EQ(classesOf("AB\") or (1=1"), "");
}

}  // namespace
