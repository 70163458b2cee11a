// The individual loan page's small rules and the student search it shares with the
// student loans page: end dates of the loan periods, the period options, the receipt
// text (values that cannot break out of it), the word conditions of a student search and
// the student number of a picked drop-down line.
#include "pages/orders/individual_loans.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "data/error.h"
#include "pages/lookup/student_loans_page.h"

namespace {

// The depot's own clock: Danish time, with its changes to and from summer time. Each test
// sets it itself, so no case depends on the zone the tests happen to run in.
class CopenhagenTime : public testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    hadZone_ = tz != nullptr;
    if (hadZone_) oldZone_ = tz;
    setenv("TZ", "Europe/Copenhagen", 1);
    tzset();
  }
  void TearDown() override {
    if (hadZone_)
      setenv("TZ", oldZone_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  // Whether noon of the day is summer time on the local clock.
  static bool summerTime(int y, int m, int d) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = m - 1;
    tm.tm_mday = d;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    std::mktime(&tm);
    return tm.tm_isdst > 0;
  }

 private:
  bool hadZone_ = false;
  std::string oldZone_;
};

using LoanEndDate = CopenhagenTime;

TEST_F(LoanEndDate, EveryChoiceAndTheCalendar) {
  struct Case {
    const char* choice;
    int y, m, d;
    const char* want;
    bool acrossClockChange = false;
  } cases[] = {
      {"Ubegrænset udlån", 2026, 5, 1, ""},
      {"7 dage", 2026, 5, 1, "08-05-2026"},
      {"14 dage", 2026, 5, 1, "15-05-2026"},
      {"30 dage", 2026, 5, 1, "31-05-2026"},
      {"90 dage", 2026, 5, 1, "30-07-2026"},
      {"7 dage", 2026, 12, 28, "04-01-2027"},        // into the next year
      {"14 dage", 2028, 2, 15, "29-02-2028"},        // leap day
      {"14 dage", 2027, 2, 15, "01-03-2027"},        // common year
      {"7 dage", 2026, 3, 25, "01-04-2026", true},   // across the change to summer time (29 March)
      {"7 dage", 2026, 10, 23, "30-10-2026", true},  // across the change back (25 October)
      {"Rest af skoleår", 2026, 5, 1, "01-06-2026"},
      {"Rest af skoleår", 2026, 6, 1, "01-06-2026"},
      {"Rest af skoleår", 2026, 6, 2, "01-06-2027"},  // this year's 1 June has passed
      {"Rest af skoleår", 2026, 6, 30, "01-06-2027"},
      {"Rest af skoleår", 2026, 7, 1, "01-06-2027"},
      {"Rest af skoleår", 2026, 12, 31, "01-06-2027"},
      {"Rest af skoleår", 2027, 1, 10, "01-06-2027"},
      // Anything that is not one of the six choices stores no end date.
      {"", 2026, 5, 1, ""},
      {"7 DAGE", 2026, 5, 1, ""},
      {"<b>7 dage", 2026, 5, 1, ""},
      {"8 dage", 2026, 5, 1, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(orders::loanEndDate(c.choice, c.y, c.m, c.d), c.want)
        << c.choice << " " << c.y << "-" << c.m << "-" << c.d;
    if (c.acrossClockChange) {
      int d = 0, m = 0, y = 0;
      ASSERT_EQ(std::sscanf(c.want, "%d-%d-%d", &d, &m, &y), 3);
      EXPECT_NE(summerTime(c.y, c.m, c.d), summerTime(y, m, d))
          << c.y << "-" << c.m << "-" << c.d << " and its end date lie on the same side of a clock change";
    }
  }
}

TEST(LoanPeriodOptions, MarksThePostedChoiceOnly) {
  const std::string all =
      "<option>Ubegrænset udlån</option><option>7 dage</option><option>14 dage</option><option>30 dage</option>"
      "<option>90 dage</option><option>Rest af skoleår</option>";
  EXPECT_EQ(orders::loanPeriodOptions(""), all);
  EXPECT_EQ(orders::loanPeriodOptions("7 dage </option><script>"), all);
  std::string chosen = all;
  chosen.replace(chosen.find("<option>Rest"), 8, "<option selected>");
  EXPECT_EQ(orders::loanPeriodOptions("Rest af skoleår"), chosen);
}

TEST(LoanReceipt, FixedTextAndValuesThatStayText) {
  EXPECT_EQ(orders::loanReceipt("01-05-2026", "AB", "12", "Fysik C", "Anna Hansen 2b"),
            "<h1>Kvittering for bogudlån<br><br><H2>Dags dato d. 01-05-2026 har<br>læreren AB via WebMUNO "
            "udleveret:<br><br>12     Fysik C<br><br>til undertegnede<br><br><br><br><br>"
            "________________________________________<br>Anna Hansen 2b");
  // A title or name with quotes, markup or a backslash can end neither the onclick
  // attribute nor the script string, and shows as text in the receipt window.
  struct Case {
    const char* value;
    const char* want;
  } cases[] = {
      {"O'Brien", "O&amp;#39;Brien"},
      {"Kemi & \"klima\"", "Kemi &amp;amp; &amp;quot;klima&amp;quot;"},
      {"<b>x</b>", "&amp;lt;b&amp;gt;x&amp;lt;/b&amp;gt;"},
      {"a\\b", "a\\\\b"},
      {"æøå", "æøå"},
  };
  for (const Case& c : cases) {
    std::string receipt = orders::loanReceipt("01-05-2026", "AB", "12", "T", c.value);
    EXPECT_EQ(receipt.substr(receipt.rfind("<br>") + 4), c.want) << c.value;
    EXPECT_EQ(receipt.find_first_of("'\""), std::string::npos) << c.value;
  }
}

const char* const kClassLine = "upper(stamklasse+\" \"+fornavn+\" \"+ efternavn) like ";
const char* const kLastLine =
    "upper(\"E0\"+cast(elevnr as char(8))+\" \"+bruger+\" \"+stamklasse+\" \"+fornavn+\" \"+ efternavn) like ";

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(StudentConditions, EveryWordButTheLastInClassAndNames) {
  struct Case {
    const char* search;
    std::string want;
  } cases[] = {
      {"han", std::string(kLastLine) + "\"%HAN%\"\n"},
      {"2b han", std::string(kClassLine) + "\"%2B%\"\nand\n" + kLastLine + "\"%HAN%\"\n"},
      {"e01004", std::string(kLastLine) + "\"%E01004%\"\n"},
      {"øst", std::string(kLastLine) + "\"%ØST%\"\n"},
      // Every blank ends a word; an empty word matches every student.
      {"a  b", std::string(kClassLine) + "\"%A%\"\nand\n" + kClassLine + "\"%%\"\nand\n" + kLastLine + "\"%B%\"\n"},
      // Request text stays a literal: quotes are doubled, LIKE wildcards match themselves.
      {"\" or 1=1 --", std::string(kClassLine) + "\"%\"\"%\"\nand\n" + kClassLine + "\"%OR%\"\nand\n" + kClassLine +
                           "\"%1=1%\"\nand\n" + kLastLine + "\"%--%\"\n"},
      {"50%", std::string(kLastLine) + "\"%50\\%%\" escape \"\\\"\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(joined(lookup::studentConditions(c.search)), c.want) << c.search;
}

TEST(StudentSearch, LastWordAndPickedNumber) {
  EXPECT_EQ(lookup::lastWord("jens han"), "han");
  EXPECT_EQ(lookup::lastWord("anna"), "anna");
  EXPECT_EQ(lookup::lastWord("anna "), "");

  EXPECT_EQ(lookup::pickedStudentNumber("101 : Anna Hansen 2b"), 101);
  EXPECT_EQ(lookup::pickedStudentNumber("7 : A : B"), 7);
  for (const char* forged : {"abc : x", "1;delete from ud2 : x", " : x", ":x", "1:x", "99999999999999999999 : x"})
    EXPECT_THROW(lookup::pickedStudentNumber(forged), data::DbError) << forged;
}

}  // namespace
