// Class membership on the real store: the students a class name finds, given as a value
// or taken from a column of the statement. A class name matches itself only.
#include <gtest/gtest.h>

#include <string>

#include "data/db.h"
#include "data/quote.h"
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

TEST(LikePattern, EscapeClauseOnlyWhenNeeded) {
  EXPECT_EQ(data::likePattern("%,", "1a", ",%"), "\"%,1a,%\"");
  EXPECT_EQ(data::likePattern("%,", "1_a", ",%"), "\"%,1\\_a,%\" escape \"\\\"");
  EXPECT_EQ(data::likePattern("%", "a\\b", "%"), "\"%a\\\\b%\" escape \"\\\"");
}

}  // namespace
