// The workflow pages' shared pieces that need no request: the stock colour scale, the
// "¤" blank marks and the exact script block.
#include "frame/workflow.h"

#include <gtest/gtest.h>

namespace {

TEST(StockColour, ScaleForNeedTenWithoutReduction) {
  struct Case {
    long long available;
    const char* colour;
  } cases[] = {
      {21, "ADFF2F"}, {20, "90EE90"}, {14, "90EE90"}, {13, "FFD700"}, {10, "FFD700"},
      {9, "FFC0CB"},  {8, "FF4500"},  {0, "FF4500"},  {-3, "FF4500"},
  };
  for (const Case& c : cases) EXPECT_EQ(frame::stockColour(true, c.available, 10, 0), c.colour) << c.available;
}

TEST(StockColour, NoTitleIsGrey) { EXPECT_EQ(frame::stockColour(false, 100, 10, 0), "E1E1E1"); }

TEST(StockColour, ReductionLowersEveryThreshold) {
  // Inside the reservation's own period its copies are not needed twice.
  EXPECT_EQ(frame::stockColour(true, 11, 10, 10), "ADFF2F");
  EXPECT_EQ(frame::stockColour(true, 4, 10, 10), "90EE90");
  EXPECT_EQ(frame::stockColour(true, 0, 10, 10), "FFD700");
}

TEST(StockColour, HalfRoundsToEven) {
  // need 5: 1.3 * 5 = 6.5 rounds to 6, so 7 available is already "enough, not many".
  EXPECT_EQ(frame::roundTenths(5, 13), 6);
  EXPECT_EQ(frame::roundTenths(15, 13), 20);  // 19.5 -> 20
  EXPECT_EQ(frame::roundTenths(7, 13), 9);    // 9.1 -> 9
  EXPECT_EQ(frame::roundTenths(7, 8), 6);     // 5.6 -> 6
  EXPECT_EQ(frame::stockColour(true, 7, 5, 0), "90EE90");
  EXPECT_EQ(frame::stockColour(true, 6, 5, 0), "FFD700");
}

TEST(StockColour, LegendRows) {
  EXPECT_EQ(frame::stockLegend(),
            "<tr><td height=10></td></tr><tr><td width=10></td><td height=10 width=10 bgcolor=\"ADFF2F\">  "
            "</td><td>Nok eksemplarer</td></tr>"
            "<tr><td height=10></td></tr><tr><td width=10></td><td height=10 width=10 bgcolor=\"90EE90\"> "
            "</td><td>Nok - men ikke mange </td></tr>"
            "<tr><td height=10></td></tr><tr><td width=10></td><td height=10 width=10 bgcolor=\"FFD700\">"
            "</td><td>Kun nok hvis alle afleverer</td></tr>"
            "<tr><td height=10></td></tr><tr><td width=10></td><td height=10 width=10 bgcolor=\"FFC0CB\">"
            "</td><td>80% til rådighed</td></tr>"
            "<tr><td height=10></td></tr><tr><td width=10></td><td height=10 width=10 bgcolor=\"FF4500\">"
            "</td><td>Ikke nok eksemplarer</td></tr>");
  EXPECT_EQ(frame::stockColourAttribute("FFD700"), "bgcolor=\"FFD700\"");
}

TEST(BlankMarks, EveryMarkBecomesABlank) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"2.a\xC2\xA4" "Fys", "2.a Fys"},
      {"1y DA\xC2\xA4\xC2\xA4x", "1y DA  x"},
      {"plain", "plain"},
      {"", ""},
      {"\xC2\xA4", " "},
      {"\xC3\xA6\xC3\xB8", "\xC3\xA6\xC3\xB8"},  // other letters untouched
  };
  for (const Case& c : cases) EXPECT_EQ(frame::decodeBlankMarks(c.in), c.out) << c.in;
}

TEST(ScriptBlock, ExactText) {
  std::string got = frame::scriptBlock({"Skriv titlen.", "", "Vælg holdet."}, "MUNO Informatik; WebMUNO 6.1 (build 004)");
  EXPECT_EQ(got,
            "<script type=\"text/javascript\">\r"
            "function saetdato(txt)\r{\r"
            "document.getElementById('uddato').value=txt;\r"
            "document.getElementById(txt).style.color='green';document.forms[\"reserverform\"].submit()\r}\r\r"
            "function affyr()\r{\rdocument.forms[\"reserverform\"].submit()\r}\r"
            "function vejledning()\r{\r"
            "alert(\"Skriv titlen.\"+'\\n'+\r"
            "'\\n'+\r"
            "\"Vælg holdet.\"+'\\n\\n\\n'+\r"
            "\"MUNO Informatik; WebMUNO 6.1 (build 004)\");\r}\r"
            "function confirmSubmit(txt)\r{\rvar agree=confirm(txt);\rif (agree)\r\treturn true ;\relse\r"
            "\treturn false ;\r}\r</script>\r");
}

TEST(HiddenInput, ValueCannotLeaveItsAttribute) {
  EXPECT_EQ(frame::hiddenInput("Laerer", "AB"), "<input type=\"hidden\"  name=\"Laerer\"  value=\"AB\">");
  EXPECT_EQ(frame::hiddenInput("Laerer", "x\"><script>"),
            "<input type=\"hidden\"  name=\"Laerer\"  value=\"x&quot;&gt;&lt;script&gt;\">");
}

}  // namespace
