// The free-word title search and the order page's small rules: the title choice from a
// posted line, the word conditions of the candidate statement (with request text kept
// a literal), the paddings, the candidate line, the comment and the extra choice.
#include "pages/orders/title_search.h"

#include <gtest/gtest.h>

#include "frame/common_tags.h"
#include "pages/orders/order_page.h"
#include "temp_depot.h"

namespace {

const char* const kColumns = ",BOGNUMMER,TITEL,FORFATTER,FORLAG,FAG,ANTAL,TOTAL,PRIS,EBOG,ART,PLADS,SVIND,";
// A word's condition: the title's stored search text holds it (a literal of the dialect).
std::string word(const std::string& literal) { return "instr(wm_soegetekst, " + literal + ") > 0"; }

// The last word's condition: the search text or the barcode text holds the word; the
// barcode text of a book number that is a number only when the word could be in it.
std::string lastWord(const std::string& literal, bool couldBeANumber = false) {
  const std::string textNumber =
      "(select max(bognummer) from bog2) > 9e999 and typeof(bognummer) in ('text', 'blob') and ";
  return "(" + word(literal) + " or " + (couldBeANumber ? "" : textNumber) +
         "instr(upper(\"B0\"+cast(bognummer as char(6))), " + literal + ") > 0)";
}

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
      {"dansk", lastWord("\"DANSK\"") + "\n"},
      {"dansk gram", word("\"DANSK\"") + " and\n" + lastWord("\"GRAM\"") + "\n"},
      {"fag=dansk ols", "upper(fag) like \"%DANSK%\" and\n" + lastWord("\"OLS\"") + "\n"},
      {"Bognummer=12", "Bognummer=12\n"},
      {"bognummer=12 x", "bognummer=12 and\n" + lastWord("\"X\"") + "\n"},
      // An unknown key is skipped before the last word and matches nothing as the last.
      {"hylde=3 gram", lastWord("\"GRAM\"") + "\n"},
      {"gram hylde=3", word("\"GRAM\"") + " and\n1=0\n"},
      // Every blank ends a word, so two blanks make an empty word that matches all.
      {"a  b", word("\"A\"") + " and\n" + word("\"\"") + " and\n" + lastWord("\"B\"", true) + "\n"},
      {"æble", lastWord("\"ÆBLE\"") + "\n"},
      // A word of the characters of a number's text is also looked for in the barcode
      // text of a book number stored as a number.
      {"b0520851", lastWord("\"B0520851\"", true) + "\n"},
      {"x 1e+5", word("\"X\"") + " and\n" + lastWord("\"1E+5\"", true) + "\n"},
      {"b0x", lastWord("\"B0X\"") + "\n"},
      // A Latin-1 capital that a plain writer may have left small in the stored text.
      {"café déjà", word("\"CAFÉ\"") + " and\n" +
           "(instr(upper(wm_soegetekst), \"DÉJÀ\") > 0 or (select max(bognummer) from bog2) > 9e999 and typeof(bognummer) in ('text', 'blob') and "
           "instr(upper(\"B0\"+cast(bognummer as char(6))), \"DÉJÀ\") > 0)\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(joined(orders::titleConditions(c.search, kColumns)), c.want) << c.search;
}

TEST(TitleConditions, RequestTextStaysALiteral) {
  struct Case {
    const char* search;
    std::string want;
  } cases[] = {
      {"a\"b", lastWord("\"A\"\"B\"") + "\n"},
      {"50%", lastWord("\"50%\"") + "\n"},
      {"a_b", lastWord("\"A_B\"") + "\n"},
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
  const std::string x = lastWord("\"X\"") + "\n";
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
      {longWord + " x", "1=0 and\n" + lastWord("\"X\"") + "\n"},
      {"titel=" + longWord + " x", "1=0 and\n" + lastWord("\"X\"") + "\n"},
      {std::string(1000, 'a'), lastWord("\"" + std::string(1000, 'A') + "\"") + "\n"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(joined(orders::titleConditions(c.search, kColumns)), c.want) << c.search.substr(0, 20);
}

// The depot keeps each title's search text in the row (bog2.wm_soegetekst) by triggers.
// Written by a plain SQLite connection (as the shell or the desktop bridge writes, whose
// upper() folds ASCII only) and by the pages' store, the stored text must be the text
// the search used to build for every title, and the words must find the same titles as
// the built text found.
TEST(TitleSearchText, StoredTextFindsWhatTheBuiltTextFound) {
  TempDepotSession t("title-search-text",
                     "INSERT INTO bog2 (bognummer, titel, forfatter, forlag, fag) VALUES "
                     "(520850, 'Dansk grammatik', 'Hansen', NULL, 'Dansk'),"
                     "(520851, 'æblets år på Ærø', 'øster', 'gyldendal', 'dansk'),"
                     "(7, 'Économie à la française', 'Müller ÿ', 'x×y÷z', NULL),"
                     "(10, 'Smörgåsbord', 'Ðiðrik þór', 'Ñandú', 'Ædelt'),"
                     "(8, NULL, NULL, NULL, NULL),"
                     "(NULL, 'Uden nummer', NULL, NULL, 'Fysik'),"
                     "(9, '50% rabat_1', 'AB', '', 'Matematik'),"
                     "('a12', 'Nummer som tekst', NULL, NULL, NULL),"
                     "(5.5, 'Nummer med komma', NULL, NULL, NULL);"
                     // The shell changes a title.
                     "UPDATE bog2 SET titel = 'Ærøs åer' WHERE bognummer = 8;");
  // The pages' store changes a title too.
  {
    data::Query q(t.session);
    q.setSql("update bog2 set forfatter=\"ågård\" where bognummer=520850");
    q.execSql();
  }
  // Upper-cased again, the stored text is the text the search used to build.
  EXPECT_EQ(t.firstColumn("select upper(wm_soegetekst) from bog2 order by bognummer"),
            t.firstColumn("select upper(fag+\" \"+ titel+\" \"+forfatter+\" \"+forlag) from bog2 order by bognummer"));
  // Written by the shell, the letters the search counts on are capitals, others may not be.
  EXPECT_EQ(t.firstColumn("select wm_soegetekst from bog2 where bognummer=7"),
            " ÉCONOMIE à LA FRANçAISE MÜLLER ÿ X×Y÷Z|");

  const std::string columns = orders::bookColumnList(t.session);
  EXPECT_EQ(columns.find("WM_"), std::string::npos) << columns;
  const char* const built = "upper(fag+\" \"+ titel+\" \"+forfatter+\" \"+forlag) like ";
  const char* const builtLast =
      "upper(\"B0\"+cast(bognummer as char(6))+\" \"+fag+\" \"+ titel+\" \"+forfatter+\" \"+forlag) like ";
  struct Case {
    const char* search;
    std::string before;  // the built-text condition the search used to run
    bool findsAny = true;
  } cases[] = {
      {"dansk", std::string(builtLast) + "\"%DANSK%\""},
      {"ærø", std::string(builtLast) + "\"%ÆRØ%\""},
      {"dansk ågård", std::string(built) + "\"%DANSK%\" and " + builtLast + "\"%ÅGÅRD%\""},
      {"b0520851", std::string(builtLast) + "\"%B0520851%\""},
      // Only the last word is looked for in the barcode text.
      {"b0520851 dansk", std::string(built) + "\"%B0520851%\" and " + builtLast + "\"%DANSK%\"", false},
      {"52085", std::string(builtLast) + "\"%52085%\""},
      // A book number stored as text or as a number with a point.
      {"b0a1", std::string(builtLast) + "\"%B0A1%\""},
      {"b05.5", std::string(builtLast) + "\"%B05.5%\""},
      {"é", std::string(builtLast) + "\"%É%\""},
      {"ÿ", std::string(builtLast) + "\"%ÿ%\""},
      {"x×y÷z", std::string(builtLast) + "\"%X×Y÷Z%\""},
      {"smörgås", std::string(builtLast) + "\"%SMÖRGÅS%\""},
      {"française", std::string(builtLast) + "\"%FRANÇAISE%\""},
      {"ðiðrik ñandú", std::string(built) + "\"%ÐIÐRIK%\" and " + builtLast + "\"%ÑANDÚ%\""},
      {"à", std::string(builtLast) + "\"%À%\""},
      {"50%", std::string(builtLast) + "\"%50\\%%\" escape \"\\\""},
      {"t_1", std::string(builtLast) + "\"%T\\_1%\" escape \"\\\""},
      {"rabat_1 ab", std::string(built) + "\"%RABAT\\_1%\" escape \"\\\" and " + builtLast + "\"%AB%\""},
      {"fysik ", std::string(built) + "\"%FYSIK%\" and " + builtLast + "\"%%\""},
      {"0 dansk", std::string(built) + "\"%0%\" and " + builtLast + "\"%DANSK%\"", false},
  };
  for (const Case& c : cases) {
    data::Query now(t.session);
    orders::setTitleSearch(now, "select titel from bog2 where ", c.search, columns);
    now.addSql("order by titel");
    now.open();
    std::string found;
    for (; !now.eof(); now.next()) found += now.field(size_t(0)).asString() + "|";
    EXPECT_EQ(found, t.firstColumn("select titel from bog2 where " + c.before + " order by titel")) << c.search;
    EXPECT_EQ(found != "", c.findsAny) << c.search;
  }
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
