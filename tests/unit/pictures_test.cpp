// The pictures page's small rules: which texts are student numbers (the only texts that
// become picture file names) and how a posted class name is matched to a stored one.
#include "pages/lookup/pictures.h"

#include <gtest/gtest.h>

namespace {

TEST(StudentNumberTest, OnlyPlainDigitsAreNumbers) {
  const struct {
    const char* text;
    std::optional<int64_t> want;
  } cases[] = {
      {"610", 610},
      {"0610", 610},
      {"0", 0},
      {"999999999999999999", 999999999999999999},  // eighteen digits
      {"", std::nullopt},
      {"9999999999999999999", std::nullopt},  // nineteen digits: not a student number
      {" 610", std::nullopt},
      {"610 ", std::nullopt},
      {"+610", std::nullopt},
      {"-610", std::nullopt},
      {"6e2", std::nullopt},
      {"../610", std::nullopt},
      {"610/../x", std::nullopt},
      {"610\\x", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(lookup::parseStudentNumber(c.text), c.want) << '"' << c.text << '"';
}

TEST(ClassKeyTest, ReadsAsTheBrowserPostsTheUpperCaseList) {
  const struct {
    const char* text;
    const char* want;
  } cases[] = {
      {"1a", "1A"},   {"2x  Bi b", "2X BI B"},  // a run of blanks reads as one
      {" 3c ", "3C"}, {"2æ Bø", "2Æ BØ"},       // Danish letters
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(lookup::classKey(c.text), c.want) << '"' << c.text << '"';
}

}  // namespace
