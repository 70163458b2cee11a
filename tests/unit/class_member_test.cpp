// Class membership on the real store: the students a class name finds, given as a value
// or taken from a column of the statement. A class name matches itself only.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "data/db.h"
#include "data/quote.h"
#include "pages/lookup/book_holders.h"
#include "temp_depot.h"

namespace {

// Each student's class list; names the others would match as patterns sit beside them.
const char* const kStudents =
    "INSERT INTO elev2 (elevnr, efternavn, klasse) VALUES"
    " (1, 'A', ',1_a,'), (2, 'B', ',1xa,'), (3, 'C', ',2%b,'), (4, 'D', ',2zzb,'),"
    " (5, 'E', ',3\\c,'), (6, 'F', ',3\\\\c,'), (7, 'G', ',æø å,Lærer,'), (8, 'H', ',ÆØ Å,'),"
    " (9, 'I', ',4\"q'','), (10, 'J', ',1a Ma,'), (11, 'K', ',1a,1a Ma,'), (12, 'L', NULL);"
    "INSERT INTO holdfuld (hold) VALUES ('1_a'), ('2%b'), ('3\\c'), ('æø å'), ('4\"q'''), ('1a'), ('%');";

class ClassMemberTest : public ::testing::Test {
 protected:
  std::string surnames(const std::string& sql) { return store_.firstColumn(sql); }

  TempDepotSession store_{"class_member_test", kStudents};
  data::Session& session_ = store_.session;
};

TEST_F(ClassMemberTest, AClassNameFindsItsOwnStudentsOnly) {
  struct Case {
    const char* cls;
    const char* want;
  } cases[] = {
      {"1_a", "A|"},   {"1xa", "B|"},  {"2%b", "C|"}, {"2zzb", "D|"}, {"3\\c", "E|"},
      {"3\\\\c", "F|"}, {"æø å", "G|"}, {"ÆØ Å", "H|"}, {"4\"q'", "I|"},  {"1a", "K|"},
      {"1a Ma", "J|K|"}, {"Lærer", "G|"}, {"%", ""},    {"_", ""},      {"", ""},
      {"1a,1a Ma", "K|"},  // two whole entries side by side are still a part of the list
  };
  for (const Case& c : cases)
    EXPECT_EQ(surnames("select efternavn from elev2 where " + data::classMember("elev2.klasse", c.cls) +
                       " order by elevnr"),
              c.want)
        << c.cls;
}

// The index of the lists' entries follows every write of elev2, made here as the shell
// or the desktop bridge makes it (plain SQLite, no function of the pages).
TEST_F(ClassMemberTest, TheClassesFollowEveryWriteOfTheLists) {
  store_.depot.exec(
      "UPDATE elev2 SET klasse = ',1a,2zzb,' WHERE elevnr = 2;"  // B joins two classes
      "UPDATE elev2 SET elevnr = 40 WHERE elevnr = 4;"            // D gets a new number
      "DELETE FROM elev2 WHERE elevnr = 11;"                      // K leaves
      "INSERT INTO elev2 (elevnr, efternavn, klasse) VALUES (NULL, 'M', ',1a,'), (13, 'N', ',1a,Lærer,');"
      "UPDATE elev2 SET klasse = NULL WHERE elevnr = 10;");       // J's list is emptied
  struct Case {
    const char* cls;
    const char* want;
  } cases[] = {
      {"1a", "M|B|N|"}, {"2zzb", "B|D|"}, {"1xa", ""}, {"1a Ma", ""}, {"Lærer", "G|N|"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(surnames("select efternavn from elev2 where " + data::classMember("elev2.klasse", c.cls) +
                       " order by elevnr"),
              c.want)
        << c.cls;
  // Every entry is listed once, with its person's number.
  EXPECT_EQ(surnames("select count(*) from wm_elevklasse"), "13|");
}

TEST_F(ClassMemberTest, AClassFromAColumnFindsItsOwnStudentsOnly) {
  EXPECT_EQ(surnames("select holdfuld.hold + ':' + elev2.efternavn from holdfuld, elev2 where " +
                     data::classMemberOf("elev2.klasse", "holdfuld.hold") + " order by elevnr"),
            "1_a:A|2%b:C|3\\c:E|æø å:G|4\"q':I|1a:K|");
}

// The classes that hold a title, with the number of their students' loans of it, on a
// depot of awkward lists: a person listed twice in a class, a list without its outer
// commas, a class that is the start of another ("1a", "1a Ma"), two copies lent to one
// person, a class row given twice, loans without a borrower or to nobody on the lists.
// Title 1 also has a blank class (as NULL and as empty text) and one with a comma: they
// span entries of the lists, and the page finds their students by the lists alone.
const char* const kClassLoans =
    "INSERT INTO elev2 (elevnr, efternavn, klasse) VALUES (1, 'A', ',1a,'), (2, 'B', ',1a Ma,1a,'),"
    " (3, 'C', ',2b,2b,'), (4, 'D', '3c'), (5, 'E', ',1a,1b,'), (6, 'F', ',,4d,'), (7, 'G', NULL),"
    " (8, 'H', ',1a Ma,');"
    "INSERT INTO bog2 (bognummer, titel, antal) VALUES (1, 'One', 0), (2, 'Two', 0);"
    "INSERT INTO ud2 (elevnummer, bognummer) VALUES (1, 1), (2, 1), (2, 1), (3, 1), (4, 1), (5, 1), (6, 1),"
    " (7, 1), (8, 1), (NULL, 1), (99, 1), (1, 2), (2, 2), (2, 2), (3, 2), (4, 2), (5, 2), (6, 2), (7, 2),"
    " (8, 2), (NULL, 2), (99, 2);"
    "INSERT INTO hold2win (holdnr, bognummer, \"lærer\") VALUES ('1a', 1, 'AB'), ('1a', 1, 'AB'), ('2b', 1, 'CD'),"
    " ('3c', 1, 'EF'), ('1a,1b', 1, 'GH'), (NULL, 1, 'IJ'), ('', 1, 'QR'), ('1b', 1, 'KL'), ('9z', 1, 'MN'),"
    " ('1a Ma', 1, 'OP'), ('1a', 2, 'AB'), ('1a', 2, 'AB'), ('2b', 2, 'CD'), ('3c', 2, 'EF'), ('1b', 2, 'KL'),"
    " ('9z', 2, 'MN'), ('1a Ma', 2, 'OP');";

class ClassLoansTest : public ::testing::TestWithParam<data::Engine> {
 protected:
  // "class:loans:teacher|" per row of the class list, sorted (the list orders only by title);
  // without byEntries, as the page chooses.
  std::string classLoans(long long book, std::optional<bool> byEntries = std::nullopt) {
    data::Query q(store_.session);
    for (const std::string& line :
         byEntries ? lookup::classHoldersSql(book, *byEntries) : lookup::classHoldersSql(store_.session, book))
      q.addSql(line);
    q.open();
    std::vector<std::string> rows;
    for (; !q.eof(); q.next())
      rows.push_back(q.field(size_t(2)).asString() + ":" + q.field(size_t(3)).asString() + ":" +
                     q.field(size_t(4)).asString());
    std::sort(rows.begin(), rows.end());
    std::string out;
    for (const std::string& row : rows) out += row + "|";
    return out;
  }

  TempDepotSession store_{"class_loans_test", kClassLoans, true, GetParam()};
};

TEST_P(ClassLoansTest, EachClassCountsTheLoansOfItsOwnStudents) {
  EXPECT_TRUE(lookup::classesSpanEntries(store_.session, "1"));
  EXPECT_FALSE(lookup::classesSpanEntries(store_.session, "2"));
  EXPECT_FALSE(lookup::classesSpanEntries(store_.session, "3"));
  EXPECT_EQ(classLoans(1, false), "1a Ma:3:OP|1a,1b:1:GH|1a:8:AB|1b:1:KL|2b:1:CD|:1:IJ|:1:QR|");
  for (bool byEntries : {true, false})
    EXPECT_EQ(classLoans(2, byEntries), "1a Ma:3:OP|1a:8:AB|1b:1:KL|2b:1:CD|") << byEntries;
  // The page's own choice: the lists alone where a class spans entries.
  EXPECT_EQ(classLoans(1), classLoans(1, false));
  EXPECT_EQ(classLoans(2), classLoans(2, true));
}

INSTANTIATE_TEST_SUITE_P(Engines, ClassLoansTest, ::testing::ValuesIn(kEngines), engineName);

TEST(LikePattern, EscapeClauseOnlyWhenNeeded) {
  EXPECT_EQ(data::likePattern("%,", "1a", ",%"), "\"%,1a,%\"");
  EXPECT_EQ(data::likePattern("%,", "1_a", ",%"), "\"%,1\\_a,%\" escape \"\\\"");
  EXPECT_EQ(data::likePattern("%", "a\\b", "%"), "\"%a\\\\b%\" escape \"\\\"");
}

}  // namespace
