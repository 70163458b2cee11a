// The shared part of the workflow pages: their common tags, the teacher's password
// check, the way back to the start page, the script block and the stock colour scale.
#include "frame/workflow.h"

#include "data/db.h"
#include "frame/audit.h"
#include "frame/access.h"
#include "frame/common_tags.h"
#include "frame/html.h"

namespace frame {
namespace {

// Passed to sharedTag as the version date of every workflow page.
constexpr const char* kVersionsdato = "01.06.2007";

// The popup texts go into the page as they stand, not escaped; each "&#10;&#13;" pair is a line
// break inside the title tooltip.
constexpr const char* kPwPopup =
    "Title=\"Angiv dit WebMUNO-password (afslut med Enter)&#10;&#13;Husk at der er forskel på store og små "
    "bogstaver.\"";
constexpr const char* kTitelPopup =
    "Title=\"Angiv her lidt af:&#10;&#13;Titel&#10;&#13;Forfatter&#10;&#13;Forlag&#10;&#13;Fag&#10;&#13; adskilt af "
    "mellemrum, og afslut med at taste Enter/Retur\"";
constexpr const char* kElevPopup =
    "Title=\"Angiv her lidt af:&#10;&#13;Fornavn&#10;&#13;Efternavn&#10;&#13;Klasse&#10;&#13;Evt. "
    "kursistnummer&#10;&#13; og afslut med at taste Enter/Retur\"";

// The stock colour scale with the legend text of each colour, best first.
struct StockScaleRow {
  const char* colour;
  const char* legend;
  const char* cellBlanks;  // the legend's coloured cell holds these blanks
};
// Best first: stockColour picks rows by index 0 to 4, and stockLegend prints them in this order.
constexpr StockScaleRow kStockScale[] = {
    {"ADFF2F", "Nok eksemplarer", "  "},
    {"90EE90", "Nok - men ikke mange ", " "},
    {"FFD700", "Kun nok hvis alle afleverer", ""},
    {"FFC0CB", "80% til rådighed", ""},
    {"FF4500", "Ikke nok eksemplarer", ""},
};

std::string reversed(std::string_view s) { return std::string(s.rbegin(), s.rend()); }

}  // namespace

// Only the value is HTML-escaped; the name is written as given.
std::string hiddenInput(std::string_view name, std::string_view value) {
  return "<input type=\"hidden\"  name=\"" + std::string(name) + "\"  value=\"" + htmlEscape(value) + "\">";
}

// Each two-byte UTF-8 "¤" becomes one blank, and every other byte is copied. Example: "2a¤Ma"
// gives "2a Ma". The "valgt_hold" tag uses this on the posted hold.
std::string decodeBlankMarks(std::string_view text) {
  static constexpr std::string_view kMark = "\xC2\xA4";  // "¤" in UTF-8
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text.substr(i, kMark.size()) == kMark) {
      out += ' ';
      i += kMark.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

// A resolved teacher actor returns its own credential. Otherwise, only in the student-loans
// variant, a masterpassword equal to the reversed school code, or a valid hand-over credential, is
// accepted. That returns a fixed token. The non-empty check keeps an empty school code from
// matching an empty masterpassword. A refusal returns "" and leaves passwordAccepted as it was.
std::string checkWorkflowPassword(TWebModule1& m, bool studentLoansVariant) {
  m.actor = resolveActor(m, "Laerer");
  if (m.actor.valid()) {
    m.wf.passwordAccepted = true;
    return m.actor.credential;
  }
  if (studentLoansVariant) {
    const std::string master = m.contentValue("masterpassword");
    const std::string& schoolCode = m.settings.lectiokode;
    if ((!schoolCode.empty() && master == reversed(schoolCode)) || handOverIdentity(m, master, true)) {
      m.wf.passwordAccepted = true;
      return "rgtx_ont_izw";
    }
  }
  return {};
}

// The masterpassword the next form carries. The school code itself is swapped for the teacher's
// hand-over credential, or "" without one. The reversed school code is swapped for a fresh
// hand-over minted for the posted Laerer, or for "elev" when none is posted. Anything else is
// carried unchanged.
std::string carriedMasterpassword(TWebModule1& m) {
  const std::string master = m.contentValue("masterpassword");
  if (master.empty()) return {};
  const std::string& schoolCode = m.settings.lectiokode;
  if (isSchoolCode(m, master)) {
    // The school code itself is never carried on: the teacher's hand-over credential is.
    const Actor a = resolveActor(m, "Laerer");
    return a.handOver ? a.credential : std::string();
  }
  if (!schoolCode.empty() && master == reversed(schoolCode)) {
    const std::string student = m.contentValue("Laerer");
    return mintHandOver(m, student.empty() ? "elev" : student, true);
  }
  return master;
}

// A posted masterpassword takes precedence over a posted password. The password is carried only
// when passwordAccepted is set, which an earlier "passwd" tag on the same page may already have
// done. With neither posted, a plain link to the start page is returned.
std::string hovedside(TWebModule1& m) {
  const std::string& script = m.settings.scriptName;
  const std::string master = m.contentValue("masterpassword");
  const std::string initials = m.contentValue("Laerer");
  const std::string button =
      "<center><input type=\"Submit\" border=0 width=50% name=\"nysoeg\"  Value=\"Til WebMUNO start\"></center>";
  if (!master.empty()) {
    return "<form name=\"hovedsideform\"  action=\"" + script + "/startlectio\" method=\"POST\">" +
           hiddenInput("masterpassword", carriedMasterpassword(m)) + hiddenInput("Laerer", initials) + button +
           "</form></td></tr><tr><td>";
  }
  const std::string password = m.contentValue("password");
  if (!password.empty()) {
    if (teacherOfCredential(m, initials, password)) m.wf.passwordAccepted = true;
    return "<form name=\"hovedsideform\"  action=\"" + script + "/startludus\" method=\"POST\">" +
           hiddenInput("password", m.wf.passwordAccepted ? password : std::string()) +
           hiddenInput("Laerer", initials) + button + "</form></td></tr><tr><td>";
  }
  return "<a href=\"" + script + "\">Til WebMUNO startside</A>";
}

// Builds the alert argument as a JavaScript concatenation. Each line is quoted and followed by
// '\n', and the last line by three. An empty line other than the last adds only '\n'. Example:
// {"A","","B"} gives "A"+'\n'+'\n'+"B"+'\n\n\n'+"logo". With no lines the alert shows only the
// logo title.
std::string scriptBlock(const std::vector<std::string_view>& helpLines, const std::string& logoTitle) {
  std::string help;
  for (size_t i = 0; i < helpLines.size(); ++i) {
    const std::string_view line = helpLines[i];
    bool last = i + 1 == helpLines.size();
    if (line.empty() && !last) {
      help += "'\\n'+\r";
      continue;
    }
    help += '"';
    help += line;
    help += '"';
    help += last ? "+'\\n\\n\\n'+\r" : "+'\\n'+\r";
  }
  return "<script type=\"text/javascript\">\r"
         "function saetdato(txt)\r"
         "{\r"
         "document.getElementById('uddato').value=txt;\r"
         "document.getElementById(txt).style.color='green';"
         "document.forms[\"reserverform\"].submit()\r"
         "}\r"
         "\r"
         "function affyr()\r"
         "{\r"
         "document.forms[\"reserverform\"].submit()\r"
         "}\r"
         "function vejledning()\r"
         "{\r"
         "alert(" +
         help + "\"" + logoTitle + "\"" +
         ");\r"
         "}\r"
         "function confirmSubmit(txt)\r"
         "{\r"
         "var agree=confirm(txt);\r"
         "if (agree)\r"
         "\treturn true ;\r"
         "else\r"
         "\treturn false ;\r"
         "}\r"
         "</script>\r";
}

std::string scriptBlock(TWebModule1& m, const WorkflowPage& page) {
  return scriptBlock(page.helpLines, m.settings.logoTitle);
}

bool isPosted(TWebModule1& m, std::string_view field) { return !m.contentValue(field).empty(); }

// Each CR in the message becomes the escape \n, so the alert shows the line breaks. An empty
// message gives no script.
std::string pageMessageAlert(TWebModule1& m) {
  if (m.wf.pageMessage.empty()) return {};
  std::string message;
  for (char c : m.wf.pageMessage) {
    if (c == '\r')
      message += "\\n";
    else
      message += c;
  }
  return "<script language=\"javascript\">alert('" + message + "');</script>";
}

bool isTeacherPassword(TWebModule1& m) {
  return teacherOfCredential(m, m.contentValue("Laerer"), m.contentValue("password")).has_value();
}

// Dropped when the posted teacher password is valid or there is no query; otherwise it is the
// first query line, escaped, after "?".
std::string keptQueryString(TWebModule1& m) {
  if (isTeacherPassword(m) || m.queryCount() == 0) return {};
  return "?" + htmlEscape(m.queryLine(0));
}

std::string messageAndScript(TWebModule1& m, const std::string& scriptBlock) {
  return "<br>" + m.wf.pageMessage + "<br>\r" + scriptBlock;
}

// Returns nothing while a search text is set and "godkend" is not posted. The "opret" message is
// set before messageAndScript reads it.
std::string titleFormHead(TWebModule1& m, const std::string& scriptBlock) {
  if (!m.wf.searchText.empty() && !isPosted(m, "godkend")) return {};
  if (isPosted(m, "opret")) m.wf.pageMessage = "Du skal først vælge titel, lærer, password og hold";
  return messageAndScript(m, scriptBlock);
}

std::string bestillingCommon(TWebModule1& m, const WorkflowPage& page) {
  return "<br>" + m.wf.pageMessage + "<br>" + scriptBlock(m, page);
}

// The message is set only when both "godkend" and "opret" are posted.
std::string classFormHead(TWebModule1& m, const WorkflowPage& page) {
  if (isPosted(m, "godkend") && isPosted(m, "opret")) m.wf.pageMessage = "Du skal først vælge lærer, password og hold";
  return bestillingCommon(m, page);
}

// Order matters: a name that optionListKindOf recognises shadows the fixed names after it, and
// unmatched names fall through to sharedTag. "passwd" sets m.actor and passwordAccepted, which a
// later "hovedside" tag reads.
std::optional<std::string> workflowTag(TWebModule1& m, const Tag& tag, const WorkflowPage& page) {
  const std::string& n = tag.name;
  if (n == "ordre") return htmlEscape(m.pathInfo());
  if (auto kind = optionListKindOf(n)) return optionList(m, *kind, true);
  if (n == "masterpassword") return htmlEscape(carriedMasterpassword(m));
  if (n == "passwd") return htmlEscape(checkWorkflowPassword(m, page.studentLoansPassword));
  if (n == "valgt_hold") return htmlEscape(decodeBlankMarks(m.contentValue("hold")));
  if (n == "pwpopup") return std::string(kPwPopup);
  if (n == "titelpopup") return std::string(kTitelPopup);
  if (n == "elevpopup") return std::string(kElevPopup);
  if (n == "problem")
    return m.wf.problem ? std::string("<Input type=\"hidden\" name=\"problem\" value=\"problem\" >") : std::string();
  if (n == "bestilling") return bestillingCommon(m, page);
  if (n == "hovedside") return hovedside(m);
  return sharedTag(m, tag, kVersionsdato);
}

// Computes need × tenths / 10, rounded half to even, with floor division so negative products
// round the same way. Example: 5×13=65 gives 6, 15×13=195 gives 20, and -13 gives -1.
long long roundTenths(long long need, long long tenths) {
  long long x = need * tenths;
  long long q = x / 10, r = x % 10;
  if (r < 0) {  // floor division for negative products
    r += 10;
    --q;
  }
  if (r > 5 || (r == 5 && (q & 1))) ++q;
  return q;
}

// Thresholds for need 10 and reduction 0: more than 20 available gives row 0, more than 13 row 1,
// at least 10 row 2, more than 8 row 3, else row 4. With no title chosen the colour is grey.
std::string stockColour(bool titleChosen, long long available, long long need, long long reduction) {
  if (!titleChosen) return "E1E1E1";
  if (2 * need - reduction < available) return kStockScale[0].colour;
  if (roundTenths(need, 13) - reduction < available) return kStockScale[1].colour;
  if (available >= need - reduction) return kStockScale[2].colour;
  if (roundTenths(need, 8) - reduction < available) return kStockScale[3].colour;
  return kStockScale[4].colour;
}

std::string stockColourAttribute(std::string_view colour) { return "bgcolor=\"" + std::string(colour) + "\""; }

// Each colour row is preceded by a blank spacer row 10 pixels high.
std::string stockLegend() {
  std::string out;
  for (const StockScaleRow& row : kStockScale) {
    out += "<tr><td height=10></td></tr><tr><td width=10></td><td height=10 width=10 bgcolor=\"" +
           std::string(row.colour) + "\">" + row.cellBlanks + "</td><td>" + row.legend + "</td></tr>";
  }
  return out;
}

}  // namespace frame
