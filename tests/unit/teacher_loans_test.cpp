// Recall choices as /lav_hjemkald reads them, and the loan colours of the lookup tables.
#include "pages/lookup/teacher_loans.h"

#include <gtest/gtest.h>

#include "pages/lookup/lookup_common.h"

namespace {

TEST(SplitRecallFieldTest, SplitsClassBookAndChoice) {
  struct Case {
    const char* line;
    const char* holdnr;
    const char* bognummer;
    const char* choice;
  } cases[] = {
      {"2b&520850=2", "2b", "520850", "2"},   {"1y DA&520850=0", "1y DA", "520850", "0"},
      {"2b&520850=on", "2b", "520850", "on"},                                    // a ticked checkbox
      {"R&D&17=1", "R&D", "17", "1"},                                            // the book is after the last "&"
      {"2b&520850=", "2b", "520850", ""},     {"2b&520850", "2b", "520850", ""}, // a bare piece without "="
      {"Laerer=AB", "Laerer", "", "AB"},      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    lookup::RecallChoice r = lookup::splitRecallField(c.line);
    EXPECT_EQ(r.holdnr, c.holdnr) << c.line;
    EXPECT_EQ(r.bognummer, c.bognummer) << c.line;
    EXPECT_EQ(r.choice, c.choice) << c.line;
  }
}

TEST(StatusOfChoiceTest, OnlyTheThreeChoicesNameAStatus) {
  EXPECT_EQ(lookup::statusOfChoice("0", "ma"), "");
  EXPECT_EQ(lookup::statusOfChoice("1", "ma"), "AL");
  EXPECT_EQ(lookup::statusOfChoice("2", "ma"), "MA");
  EXPECT_EQ(lookup::statusOfChoice("2", "dæ"), "DÆ");
  for (const char* other : {"on", "3", "", "00", " 1", "AL"})
    EXPECT_EQ(lookup::statusOfChoice(other, "ma"), std::nullopt) << other;
}

TEST(LoanColourPrefixTest, EbookRecalledAndAhead) {
  const std::string blue = "<font color=\"#0000FF\" >", red = "<font color=\"#FF0000\" >",
                    green = "<font color=\"#008000\" >";
  struct Case {
    bool ebog, hjemkaldt;
    const char* hjemdato;
    std::string want;
  } cases[] = {
      {true, true, "2026-05-01", blue}, // an e-book is blue whatever its recall state
      {false, true, "2026-05-01", red}, // recalled from today
      {false, true, "2026-04-30", red}, {false, true, "2026-05-02", green}, // recall date tomorrow
      {false, true, "", red},                                               // no date: long past
      {false, false, "2026-04-30", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(lookup::loanColourPrefix(c.ebog, c.hjemkaldt, c.hjemdato, "2026-05-01"), c.want) << c.hjemdato;
}

} // namespace
