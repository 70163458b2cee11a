// The posted forms of the recall and year-end pages: which lines follow the button, how a
// box names its class, book and next-year order, and the link values of the class lists.
#include "pages/orders/recall_page.h"

#include <gtest/gtest.h>

namespace {

TEST(LinesAfterGodkendTest, OnlyLinesAfterTheLastButton) {
  using Lines = std::vector<std::string>;
  struct Case {
    Lines posted;
    Lines want;
  } cases[] = {
      {{"Laerer=AB", "1a&5=on", "godkend=Godkend hjemkaldelser", "1a&1=on", "2b&7=on"}, {"1a&1=on", "2b&7=on"}},
      {{"GODKEND=x", "1a&1=on", "Godkendt=y", "2b&7=on"}, {"2b&7=on"}},  // the last button counts
      {{"Laerer=AB", "1a&1=on"}, {}},                                    // no button: nothing
      {{"1a&1=on", "godkend="}, {}},                                     // button last: nothing
      {{"Laerer=godkend", "1a&1=on"}, {}},                               // only the name counts
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(orders::linesAfterGodkend(c.posted), c.want) << c.posted.size();
}

TEST(ParseRecallTickTest, RecallsAndCancellations) {
  struct Case {
    const char* line;
    bool cancel;
    const char* cls;
    long long book, resnr;
  } cases[] = {
      {"1a&5=on", false, "1a", 5, 0},
      {"2b  Fys&12=on", false, "2b  Fys", 12, 0},
      {"R&D&17=on", false, "R&D", 17, 0},  // the book follows the last "&"
      {"1a&5", false, "1a", 5, 0},         // no value
      {"fraholdmidl\xC2\xA4"
       "12\xC2\xA4"
       "2y&7=on",
       true, "2y", 7, 12},
      {"fraholdmidl\xC2\xA4"
       "3\xC2\xA4"
       "a\xC2\xA4"
       "b&7=on",
       true,
       "a\xC2\xA4"
       "b",
       7, 3},  // class after the first "¤"
  };
  for (const Case& c : cases) {
    const orders::RecallTick t = orders::parseRecallTick(c.line);
    EXPECT_EQ(t.cancelNextYear, c.cancel) << c.line;
    EXPECT_EQ(t.cls, c.cls) << c.line;
    EXPECT_EQ(t.book, c.book) << c.line;
    EXPECT_EQ(t.resnr, c.resnr) << c.line;
  }
}

TEST(ParseRecallTickTest, ALineThatIsNoBoxFails) {
  for (const char* line : {"Password=x", "1a&=on", "1a&x=on", "1a&5 =on", "1a&99999999999999999999=on", "&5=on",
                           "fraholdmidl\xC2\xA4"
                           "12\xC2\xA4&7=on",
                           "fraholdmidl\xC2\xA4x\xC2\xA4"
                           "2y&7=on",
                           "fraholdmidl\xC2\xA4"
                           "2y&7=on",
                           ""}) {
    EXPECT_THROW(orders::parseRecallTick(line), data::DbError) << line;
  }
}

TEST(HrefValueTest, EncodesWhatWouldEndTheValue) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"Dansk grammatik", "Dansk grammatik"}, {"Fysik & kemi", "Fysik %26 kemi"},
      {"C+ 100% #1", "C%2B 100%25 %231"},     {"\"<b>'", "%22%3Cb%3E%27"},
      {"Dansk på nettet", "Dansk på nettet"},  // the browser encodes letters in the page's charset
  };
  for (const Case& c : cases) EXPECT_EQ(orders::hrefValue(c.in), c.want) << c.in;
}

}  // namespace
