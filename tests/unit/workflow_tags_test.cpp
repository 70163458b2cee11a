// The workflow frame's request-dependent tags: the password check (school-system code,
// hand-over credential, exact password, the student loans variant), the way back to the start page, and the
// escaping of every value the frame echoes from the request.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "frame/workflow.h"
#include "temp_depot.h"

namespace {

const frame::WorkflowPage kPlainPage{{"Hjælp."}, false};
const frame::WorkflowPage kStudentLoansPage{{"Hjælp."}, true};

class WorkflowTags : public ::testing::Test {
 protected:

  struct Result {
    std::string text;
    bool accepted;
  };

  // Expands one tag for a request posting `body`.
  Result tag(const std::string& name, const std::string& body, const frame::WorkflowPage& page = kPlainPage) {
    setenv("PATH_INFO", "/bestilling", 1);
    setenv("QUERY_STRING", "", 1);
    setenv("CONTENT_LENGTH", std::to_string(body.size()).c_str(), 1);
    setenv("CONTENT_TYPE", contentType_.c_str(), 1);
    std::FILE* in = fmemopen(const_cast<char*>(body.data()), body.size() + 1, "r");
    frame::Request request(in);
    frame::Response response;
    frame::TWebModule1 m(request, response);
    m.session.setDatabaseName(depot_.dir().string() + "/");
    m.settings.scriptName = "/cgi-bin/web_muno.cgi";
    m.settings.lectiokode = "skole7";
    frame::Tag t;
    t.name = name;
    std::string text = frame::workflowTag(m, t, page).value_or("<unknown>");
    std::fclose(in);
    unsetenv("CONTENT_LENGTH");
    return {text, m.wf.passwordAccepted};
  }

  TempDepot depot_{"workflow-tags",
                   "CREATE TABLE lptabel (laerer TEXT, kode TEXT);"
                   "INSERT INTO lptabel VALUES ('AB', 'hemmelig'), ('CD', 'a\"b'), ('EF', NULL);",
                   false};
  std::string contentType_ = "application/x-www-form-urlencoded";
};

TEST_F(WorkflowTags, PasswordCheck) {
  // kHandOver: the form gets a hand-over credential of the teacher, never a stored code.
  static constexpr const char* kHandOver = "WML.";
  struct Case {
    const char* body;
    const frame::WorkflowPage* page;
    const char* text;
    bool accepted;
  } cases[] = {
      {"Laerer=AB&password=hemmelig", &kPlainPage, "hemmelig", true},
      {"Laerer=ab&password=hemmelig", &kPlainPage, "hemmelig", true},  // initials without case
      {"Laerer=AB&password=Hemmelig", &kPlainPage, "", false},         // the password with case
      {"Laerer=XY&password=hemmelig", &kPlainPage, "", false},         // no such teacher
      {"Laerer=EF&password=", &kPlainPage, "", false},                 // a blank code opens nothing
      {"Laerer=CD&password=hemmelig", &kPlainPage, "", false},         // another teacher's code
      // The school-system code signs the teacher in with a hand-over credential.
      {"Laerer=ab&masterpassword=skole7", &kPlainPage, kHandOver, true},
      {"Laerer=XY&masterpassword=skole7", &kPlainPage, "", false},
      {"Laerer=AB&masterpassword=Skole7", &kPlainPage, "", false},
      // The code written backwards counts on the student loans page only.
      {"masterpassword=7eloks", &kPlainPage, "", false},
      {"masterpassword=7eloks", &kStudentLoansPage, "rgtx_ont_izw", true},
      {"Laerer=AB&password=hemmelig", &kStudentLoansPage, "hemmelig", true},
      // A stored code with a quote goes back into the form escaped.
      {"Laerer=CD&password=a%22b", &kPlainPage, "a&quot;b", true},
  };
  for (const Case& c : cases) {
    Result r = tag("passwd", c.body, *c.page);
    if (c.text == kHandOver)
      EXPECT_EQ(r.text.rfind(kHandOver, 0), 0u) << c.body << ": " << r.text;
    else
      EXPECT_EQ(r.text, c.text) << c.body;
    EXPECT_EQ(r.accepted, c.accepted) << c.body;
  }
}

// A hand-over credential stands in for its own teacher's code, in the password field or
// carried as masterpassword, and for nobody else.
TEST_F(WorkflowTags, HandOverCredentialOpensItsOwnTeacherOnly) {
  const std::string credential = tag("passwd", "Laerer=AB&masterpassword=skole7").text;
  ASSERT_EQ(credential.rfind("WML.", 0), 0u) << credential;
  struct Case {
    std::string body;
    bool accepted;
  } cases[] = {
      {"Laerer=AB&password=" + credential, true},
      {"Laerer=ab&masterpassword=" + credential, true},
      {"Laerer=CD&password=" + credential, false},
      {"Laerer=CD&masterpassword=" + credential, false},
      {"Laerer=AB&password=" + credential.substr(0, credential.size() - 1) + (credential.back() == '0' ? "1" : "0"),
       false},  // signature changed
      {"Laerer=AB&password=" + credential.substr(0, 5) + "9" + credential.substr(6), false},  // expiry changed
  };
  for (const Case& c : cases) {
    Result r = tag("passwd", c.body);
    EXPECT_EQ(r.accepted, c.accepted) << c.body;
    if (c.accepted) EXPECT_EQ(r.text, credential);
  }
}

TEST_F(WorkflowTags, WayBackToTheStartPage) {
  EXPECT_EQ(tag("hovedside", "").text, "<a href=\"/cgi-bin/web_muno.cgi\">Til WebMUNO startside</A>");
  // The school code goes on as the teacher's hand-over credential, never as itself.
  const std::string lectio = tag("hovedside", "Laerer=AB&masterpassword=skole7").text;
  EXPECT_EQ(lectio.rfind("<form name=\"hovedsideform\"  action=\"/cgi-bin/web_muno.cgi/startlectio\" method=\"POST\">"
                         "<input type=\"hidden\"  name=\"masterpassword\"  value=\"WML.",
                         0),
            0u)
      << lectio;
  EXPECT_EQ(lectio.find("skole7"), std::string::npos);
  Result ok = tag("hovedside", "Laerer=AB&password=hemmelig");
  EXPECT_TRUE(ok.accepted);
  EXPECT_EQ(ok.text,
            "<form name=\"hovedsideform\"  action=\"/cgi-bin/web_muno.cgi/startludus\" method=\"POST\">"
            "<input type=\"hidden\"  name=\"password\"  value=\"hemmelig\">"
            "<input type=\"hidden\"  name=\"Laerer\"  value=\"AB\">"
            "<center><input type=\"Submit\" border=0 width=50% name=\"nysoeg\"  Value=\"Til WebMUNO start\"></center>"
            "</form></td></tr><tr><td>");
  // A wrong password is not carried on.
  Result wrong = tag("hovedside", "Laerer=AB&password=forkert");
  EXPECT_FALSE(wrong.accepted);
  EXPECT_NE(wrong.text.find("name=\"password\"  value=\"\">"), std::string::npos);
}

TEST_F(WorkflowTags, EchoedValuesStayInsideTheirAttributes) {
  const std::string body = "Laerer=x%22%3E&masterpassword=m%22%3E%3Cscript%3E&hold=2a%C2%A4%22";
  contentType_ = "application/x-www-form-urlencoded; charset=UTF-8";
  EXPECT_EQ(tag("masterpassword", body).text, "m&quot;&gt;&lt;script&gt;");
  std::string back = tag("hovedside", body).text;
  EXPECT_NE(back.find("value=\"m&quot;&gt;&lt;script&gt;\">"), std::string::npos) << back;
  EXPECT_NE(back.find("value=\"x&quot;&gt;\">"), std::string::npos) << back;
  std::string ludusBack = tag("hovedside", "Laerer=x%22%3E&password=p%22").text;
  EXPECT_NE(ludusBack.find("value=\"x&quot;&gt;\">"), std::string::npos) << ludusBack;
  EXPECT_EQ(tag("valgt_hold", body).text, "2a &quot;");
  contentType_ = "application/x-www-form-urlencoded";
  // A Windows-1252 form sends the mark as %A4.
  EXPECT_EQ(tag("valgt_hold", "hold=2.a%A4Fys").text, "2.a Fys");
}

TEST_F(WorkflowTags, FixedTags) {
  EXPECT_EQ(tag("ordre", "").text, "/bestilling");
  EXPECT_EQ(tag("Versionsdato", "").text, "01.06.2007");
  EXPECT_EQ(tag("target", "").text, "");
  EXPECT_EQ(tag("problem", "").text, "");
  EXPECT_EQ(tag("pwpopup", "").text,
            "Title=\"Angiv dit WebMUNO-password (afslut med Enter)&#10;&#13;Husk at der er forskel på store og små "
            "bogstaver.\"");
  EXPECT_EQ(tag("bestilling", "").text, "<br><br>" + frame::scriptBlock({"Hjælp."}, frame::Settings().logoTitle));
  EXPECT_EQ(tag("titel", "").text, "<unknown>");  // the page's own tag
}

}  // namespace
