// The start-page form tags and the rules of the student loan list that whole-page tests
// reach only one case at a time: the recall warning and the price form.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "frame/module.h"
#include "frame/registry.h"
#include "pages/lookup/student_loans.h"

namespace {

using frame::Tag;

// Expands one tag of the start-page handler for a request with that query string.
std::string startTag(const char* query, const char* tagName, bool summerOpen = false, bool surname = false) {
  // The query reaches the handler through the QUERY_STRING environment variable. It is set before
  // the request and module are built and removed after the tag is expanded, so later tests do not
  // inherit it.
  setenv("QUERY_STRING", query, 1);
  frame::Request req(nullptr);
  frame::Response resp;
  frame::TWebModule1 m(req, resp);
  // These two settings change answers in the table below: sommerbestil and sommer_eller_ej follow
  // summerOpen, and benyt_elevnavn follows surname.
  m.settings.summerOrderingOpen = summerOpen;
  m.settings.surnameSearch = surname;
  m.settings.scriptName = "/cgi-bin/web_muno.cgi";
  frame::TagHandlerFn handler = frame::findTagHandler("PageProducer1e");
  // EXPECT_NE records a missing handler without stopping, so the next line falls back to an empty
  // string and the remaining cases still run.
  EXPECT_NE(handler, nullptr);
  std::string out = handler ? handler(m, Tag{tagName, {}}) : std::string();
  unsetenv("QUERY_STRING");
  return out;
}

// Tag answers depend on the exact query text. "hjem" gives xx "xy", while "Hjemkaldte" with a
// capital gets "?Alle", not "?hjemkaldte". For bognr, "12%3Cb%3E&x" keeps only the part before
// "&", percent-decoded and HTML-escaped as "12&lt;b&gt;".
TEST(StartFormTagsTest, AnswerByQueryAndSettings) {
  struct {
    const char* query;
    const char* tag;
    bool summerOpen, surname;
    const char* want;
  } cases[] = {
      {"hjemkaldte", "soeghjemkaldte", false, false, "?hjemkaldte"},
      {"", "soeghjemkaldte", false, false, "?Alle"},
      {"Hjemkaldte", "soeghjemkaldte", false, false, "?Alle"},
      {"", "xx", false, false, "xx"},
      {"hjem", "xx", false, false, "xy"},
      {"Aarsafslutning", "xx", false, false, "xz"},
      {"elever", "xx", false, false, ""},
      {"", "bognr", false, false, ""},
      {"12%3Cb%3E&x", "bognr", false, false, "12&lt;b&gt;"},
      {"", "sommerbestil", true, false, "Kode:</td><td><input type=\"password\"  name=\"laererkode\" >"},
      {"", "sommerbestil", false, false, ""},
      {"", "sommer_eller_ej", true, false, "sommer_bestil"},
      {"", "sommer_eller_ej", false, false, "searchbog_hold"},
      {"", "benyt_elevnavn", false, true, "<tr><td>Efternavn:</td><td><input type=\"text\"  name=\"Efternavn\">"},
      {"", "benyt_elevnavn", false, false, "<tr><td>&nbsp</td></tr>"},
      {"", "Versionsdato", false, false, "07.06.17 003"},
      {"", "script", false, false, "/cgi-bin/web_muno.cgi"},
      {"", "target", false, false, ""},
      {"", "Script", false, false, ""},  // names match case-sensitively
      {"", "ukendt", false, false, ""},
  };
  // Each failure message carries the query and tag, so the failing row can be found.
  for (auto& c : cases)
    EXPECT_EQ(startTag(c.query, c.tag, c.summerOpen, c.surname), c.want) << c.query << " <#" << c.tag << ">";
}

// Each listed start form must have a registered producer.
TEST(StartFormTagsTest, EveryStartFormHasItsDocumentAndHandler) {
  for (const char* name : {"PageProducer1", "PageProducer1e", "PageProducer1LH", "PageProducer1b", "PageProducer1LE",
                           "PageProducer1LU", "PageProducer1b_s", "PageProducerPassword", "PageProducerResultat"})
    EXPECT_TRUE(frame::producerExists(name)) << name;
}

// Only the first count mark is replaced, in any letter case: "#antal titler, #Antal i alt" with 3
// gives "3 titler, #Antal i alt". Empty text falls back to a built-in sentence, and zero overdue
// gives an empty string.
TEST(StudentLoansTest, RecallWarningReplacesTheFirstCountMarkInAnyCase) {
  struct {
    const char* text;
    int overdue;
    const char* want;
  } cases[] = {
      {"Aflever dine #ANTAL bøger", 2, "<H1><Font color=\"#FF0000\">Aflever dine 2 bøger</H1></blink>"},
      {"#antal titler, #Antal i alt", 3, "<H1><Font color=\"#FF0000\">3 titler, #Antal i alt</H1></blink>"},
      {"Du har bøger der skal afleveres", 1,
       "<H1><Font color=\"#FF0000\">Du har bøger der skal afleveres</H1></blink>"},
      {"", 4, "<H1><Font color=\"#FF0000\">De ialt 4 hjemkaldte titler skal omg&aring;ende afleveres</H1>"},
      {"Aflever #ANTAL", 0, ""},
  };
  for (auto& c : cases) EXPECT_EQ(lookup::recallWarning(c.text, c.overdue), c.want) << c.text;
}

TEST(StudentLoansTest, PriceHasFourSignificantDigitsAndTwoDecimals) {
  struct {
    double value;
    const char* want;
  } cases[] = {
      {0, "kr. 0,00"},          {249.5, "kr. 249,50"},    {123.456, "kr. 123,50"},     {12.345, "kr. 12,35"},
      {12345, "kr. 12.350,00"}, {99.995, "kr. 100,00"},   {1234567, "kr. 1.235.000,00"}, {7, "kr. 7,00"},
  };
  for (auto& c : cases) EXPECT_EQ(lookup::priceText(c.value), c.want) << c.value;
}

}  // namespace
