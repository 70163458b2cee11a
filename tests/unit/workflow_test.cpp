// The workflow pages' shared pieces that need no request: the stock colour scale, the
// "¤" blank marks and the exact script block.
#include "frame/workflow.h"

#include <gtest/gtest.h>

namespace {

// Each case checks one colour. With need 10 and no reduction the cut-offs are 21, 14, 10 and 9
// copies, so 13 available falls below 14 but not below 10 and lands on FFD700.
TEST(StockColour, ScaleByCopiesAvailable) {
  struct Case {
    bool title;
    // The counts are signed, so a negative stock such as -3 is valid input and falls in the lowest
    // band.
    long long available, need, reduction;
    const char* colour;
  } cases[] = {
      // Need 10, no reduction: the thresholds are 21, 14, 10 and 9 copies.
      {true, 21, 10, 0, "ADFF2F"}, {true, 20, 10, 0, "90EE90"}, {true, 14, 10, 0, "90EE90"},
      {true, 13, 10, 0, "FFD700"}, {true, 10, 10, 0, "FFD700"}, {true, 9, 10, 0, "FFC0CB"},
      {true, 8, 10, 0, "FF4500"},  {true, 0, 10, 0, "FF4500"},  {true, -3, 10, 0, "FF4500"},
      // No title chosen: grey.
      {false, 100, 10, 0, "E1E1E1"},
      // Inside the reservation's own period its copies are not needed twice: every
      // threshold is lowered.
      {true, 11, 10, 10, "ADFF2F"}, {true, 4, 10, 10, "90EE90"}, {true, 0, 10, 10, "FFD700"},
      // Need 5: 1.3 * 5 = 6.5 rounds to even 6, so 7 available is already "enough, not many".
      {true, 7, 5, 0, "90EE90"}, {true, 6, 5, 0, "FFD700"},
  };
  // The failure message prints every input, so a failing row can be picked out among the cases.
  for (const Case& c : cases)
    EXPECT_EQ(frame::stockColour(c.title, c.available, c.need, c.reduction), c.colour)
        << c.title << " " << c.available << " of " << c.need << " less " << c.reduction;

  // The thresholds' tenths round half to even.
  const long long rounding[][3] = {{5, 13, 6}, {15, 13, 20}, {7, 13, 9}, {7, 8, 6}};  // 6.5, 19.5, 9.1, 5.6
  // roundTenths(a, b) computes a times b tenths, rounded half to even. 5*13 = 65 tenths gives 6,
  // 15*13 = 195 gives 20, and 7*8 = 56 gives 6.
  for (const auto& r : rounding) EXPECT_EQ(frame::roundTenths(r[0], r[1]), r[2]) << r[0] << " * " << r[1] << "/10";
}

TEST(StockLegend, RowsAndAttribute) {
  // The legend lists the five colours from most copies to fewest, and a 10-pixel spacer row comes
  // before each one. The whitespace inside the first two swatches is compared exactly.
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
  // The colour code is wrapped in quotes as given, with nothing added in front of it.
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
  // Each two-byte "¤" (C2 A4) becomes exactly one space, so two marks in a row give two spaces.
  // Other two-byte letters such as æ and ø pass through unchanged.
  for (const Case& c : cases) EXPECT_EQ(frame::decodeBlankMarks(c.in), c.out) << c.in;
}

TEST(ScriptBlock, ExactText) {
  // The empty middle help line checks that a blank line still yields a bare '\n' piece inside the
  // alert.
  std::string got = frame::scriptBlock({"Skriv titlen.", "", "Vælg holdet."}, "MUNO Informatik; WebMUNO 6.1 (build 004)");
  // Lines are separated by \r alone. The last help line is followed by three \n escapes before the
  // title text.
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
  // Quote, greater-than and less-than are all turned into entities, so the value can neither close
  // its attribute nor open a tag.
  EXPECT_EQ(frame::hiddenInput("Laerer", "x\"><script>"),
            "<input type=\"hidden\"  name=\"Laerer\"  value=\"x&quot;&gt;&lt;script&gt;\">");
}

}  // namespace
