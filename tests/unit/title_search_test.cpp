// The free-word title search and the order page's small rules: the title choice from a
// posted line, the word conditions of the candidate statement (with request text kept
// a literal), the paddings, the candidate line, the comment and the extra choice.
#include "pages/orders/title_search.h"

#include <gtest/gtest.h>

#include "frame/common_tags.h"
#include "pages/orders/order_page.h"

namespace {

const char* const kColumns = ",BOGNUMMER,TITEL,FORFATTER,FORLAG,FAG,ANTAL,TOTAL,PRIS,EBOG,ART,PLADS,SVIND,";
const char* const kPlain = "upper(fag+\" \"+ titel+\" \"+forfatter+\" \"+forlag) like ";
const char* const kBarcode =
    "upper(\"B0\"+cast(bognummer as char(6))+\" \"+fag+\" \"+ titel+\" \"+forfatter+\" \"+forlag) like ";

std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}

TEST(TitleConditions, WordsKeysAndTheLastWord) {
  struct Case {
    const char* search;
    std::string want;
  } cases[] = {
      {"dansk", std::string(kBarcode) + "\"%DANSK%\"\n"},
      {"dansk gram", std::string(kPlain) + "\"%DANSK%\" and\n" + kBarcode + "\"%GRAM%\"\n"},
      {"fag=dansk ols", "upper(fag) like \"%DANSK%\" and\n" + std::string(kBarcode) + "\"%OLS%\"\n"},
      {"Bognummer=12", "Bognummer=12\n"},
      {"bognummer=12 x", "bognummer=12 and\n" + std::string(kBarcode) + "\"%X%\"\n"},
      // An unknown key is skipped before the last word and matches nothing as the last.
      {"hylde=3 gram", std::string(kBarcode) + "\"%GRAM%\"\n"},
      {"gram hylde=3", std::string(kPlain) + "\"%GRAM%\" and\n1=0\n"},
      // Every blank ends a word, so two blanks make an empty word that matches all.
      {"a  b", std::string(kPlain) + "\"%A%\" and\n" + kPlain + "\"%%\" and\n" + kBarcode + "\"%B%\"\n"},
      {"æble", std::string(kBarcode) + "\"%ÆBLE%\"\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(joined(orders::titleConditions(c.search, kColumns)), c.want) << c.search;
}

TEST(TitleConditions, RequestTextStaysALiteral) {
  struct Case {
    const char* search;
    std::string want;
  } cases[] = {
      {"a\"b", std::string(kBarcode) + "\"%A\"\"B%\"\n"},
      {"50%", std::string(kBarcode) + "\"%50\\%%\" escape \"\\\"\n"},
      {"a_b", std::string(kBarcode) + "\"%A\\_B%\" escape \"\\\"\n"},
      {"fag=x\"or\"1", "upper(fag) like \"%X\"\"OR\"\"1%\"\n"},
      // A book number that is no number is compared as text: it names no book.
      {"Bognummer=0)or(1=1", "Bognummer=\"0)OR(1=1\"\n"},
      {"Bognummer=", "Bognummer=\"\"\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(joined(orders::titleConditions(c.search, kColumns)), c.want) << c.search;
}

TEST(TitleConditions, KeyMustBeAWholeColumnName) {
  // A key is a column only when it is a whole entry of the column list: a part of a name
  // ("tit", "forf", "bog", "") lists nothing as the last word and is skipped before it.
  const std::string x = std::string(kBarcode) + "\"%X%\"\n";
  struct Case {
    const char* search;
    std::string want;
  } cases[] = {
      {"tit=x", "1=0\n"},
      {"forf=jensen", "1=0\n"},
      {"bog=100", "1=0\n"},
      {"=x", "1=0\n"},
      {"=", "1=0\n"},
      {"TAL=x", "1=0\n"},  // the end of ANTAL and TOTAL
      {"tit=y x", x},
      {"forf=jensen =y x", x},
      {"Titel=y x", "upper(Titel) like \"%Y%\" and\n" + x},
      {"svind=2", "upper(svind) like \"%2%\"\n"},
      {"bognummer=100", "bognummer=100\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(joined(orders::titleConditions(c.search, kColumns)), c.want) << c.search;
}

TEST(TitleConditions, LongWordsMatchNothingInsteadOfFailing) {
  const std::string longWord(50000, 'a');
  struct Case {
    std::string search;
    std::string want;
  } cases[] = {
      {longWord, "1=0\n"},
      {"titel=" + longWord, "1=0\n"},
      {longWord + " x", "1=0 and\n" + std::string(kBarcode) + "\"%X%\"\n"},
      {"titel=" + longWord + " x", "1=0 and\n" + std::string(kBarcode) + "\"%X%\"\n"},
      {std::string(1000, 'a'), std::string(kBarcode) + "\"%" + std::string(1000, 'A') + "%\"\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(joined(orders::titleConditions(c.search, kColumns)), c.want) << c.search.substr(0, 20);
}

TEST(ChooseTitle, PostedLines) {
  using orders::ChoiceRuleKind;
  struct Case {
    const char *nysoeg, *valgt, *godkend, *titel;
    ChoiceRuleKind rule;
    const char* box;
    long long chosen;
  } cases[] = {
      {"", "", "", "gram", ChoiceRuleKind::SkipHeaderLine, "gram", 0},
      {"x", "12 : (x", "", "gram", ChoiceRuleKind::SkipHeaderLine, "", 0},
      {"", "12 : (&nbsp 5/ 20) Grammatik", "", "gram", ChoiceRuleKind::SkipHeaderLine, "Bognummer=12", 12},
      {"", "7 : Grammatik", "", "", ChoiceRuleKind::AnyColonLine, "Bognummer=7", 7},
      {"", "Bognr &nbsp: (Rest/Total)", "", "gram", ChoiceRuleKind::SkipHeaderLine, "gram", 0},
      {"", "12 : (x", "ja", "gram", ChoiceRuleKind::SkipHeaderLine, "gram", 0},
      {"", "abc : x", "", "gram", ChoiceRuleKind::SkipHeaderLine, "gram", 0},
      {"", ":", "", "gram", ChoiceRuleKind::AnyColonLine, "gram", 0},
  };
  for (const Case& c : cases) {
    orders::TitleChoice t = orders::chooseTitle(c.nysoeg, c.valgt, c.godkend, c.titel, c.rule);
    EXPECT_EQ(t.titleBox, c.box) << c.valgt;
    EXPECT_EQ(t.searchText, c.box) << c.valgt;
    EXPECT_EQ(t.chosenNumber, c.chosen) << c.valgt;
  }
}

TEST(CandidateOption, PaddingsColoursAndKind) {
  EXPECT_EQ(orders::numberPadding("5"), "&nbsp &nbsp ");
  EXPECT_EQ(orders::numberPadding("20"), "&nbsp ");
  EXPECT_EQ(orders::numberPadding("123"), "");
  EXPECT_EQ(orders::numberPadding("1234"), "");
  EXPECT_EQ(orders::candidateOption("12", "5", "20", "", "Grammatik", false, false),
            "<option>12 : (&nbsp &nbsp 5/&nbsp 20) &nbsp &nbsp &nbspGrammatik</option>");
  EXPECT_EQ(orders::candidateOption("3", "100", "250", "(Bog) ", "T", true, true),
            "<option style=\"color:Blue;\"  style=\"color:Red;\" >3 : (100/250) (Bog) &nbsp &nbsp &nbspT</option>");
}

TEST(OrderComment, ChoiceDateAndText) {
  struct Case {
    const char *choice, *date, *text, *want;
  } cases[] = {
      {"", "", "hurtigt", "hurtigt"},
      {"", "01-05-2026", "hurtigt", "hurtigt"},  // today adds nothing
      {"", "03-05-2026", "hurtigt", "Udleveres: 03-05-2026; hurtigt"},
      {"Kopi", "03-05-2026", "ok", "Kopi; Udleveres: 03-05-2026; ok"},
      {"Kopi", "", "", "Kopi; "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(orders::composeOrderComment(c.choice, c.date, "01-05-2026", c.text), c.want) << c.date;
}

TEST(ChoiceOptions, ItemsEndWithDollar) {
  EXPECT_EQ(orders::choiceOptions("", "x"), "");
  EXPECT_EQ(orders::choiceOptions("Hele$Halv$rest", "Halv"),
            "<option></option><option>Hele</option><option selected>Halv</option>");
}

TEST(BlankRuns, EveryBlankAfterTheFirstOfARun) {
  EXPECT_EQ(frame::encodeBlankRuns("2a  Fys"), "2a \xC2\xA4"
                                               "Fys");
  EXPECT_EQ(frame::encodeBlankRuns("1y DA"), "1y DA");
  EXPECT_EQ(frame::encodeBlankRuns("a   b"), "a \xC2\xA4\xC2\xA4"
                                             "b");
}

}  // namespace
