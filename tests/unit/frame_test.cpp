// The request frame: field decoding, dispatch, response bytes, request set-up rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "data/location.h"
#include "frame/actions.h"
#include "frame/encoding.h"
#include "frame/html.h"
#include "frame/registry.h"
#include "frame/setup.h"
#include "frame/templates.h"

using namespace frame;

namespace {

struct FieldCase {
  const char* raw;
  std::vector<std::string> lines;
};

TEST(FieldsTest, SplitsAndDecodesPieces) {
  const FieldCase cases[] = {
      {"1234&Alle", {"1234", "Alle"}},
      {"Laerer=AB&password=x+y", {"Laerer=AB", "password=x y"}},
      {"titel=%E6%F8%E5%C6", {"titel=æøåÆ"}},
      {"a=%80", {"a=€"}},
      {"a=b=c", {"a=b=c"}},
      {"", {}},
      {"x=&&y", {"x=", "", "y"}},
  };
  for (const auto& c : cases) {
    std::string err;
    auto f = Fields::parse(c.raw, false, &err);
    ASSERT_TRUE(f) << c.raw << ": " << err;
    EXPECT_EQ(f->lines(), c.lines) << c.raw;
  }
}

TEST(FieldsTest, Utf8ContentTypeKeepsUtf8) {
  auto f = Fields::parse("t=%C3%A6", true, nullptr);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->value("t"), "æ");
}

TEST(FieldsTest, MalformedEscapeNamesItsPosition) {
  const std::pair<const char*, int> cases[] = {{"abc%", 3}, {"a=%4", 2}, {"x=%zz", 2}, {"ok&bad=1%G1", 5}};
  for (auto [raw, pos] : cases) {
    std::string err;
    EXPECT_FALSE(Fields::parse(raw, false, &err)) << raw;
    EXPECT_EQ(err, "Error decoding URL style (%XX) encoded string at position " + std::to_string(pos)) << raw;
  }
}

TEST(FieldsTest, ValueOfNameIgnoresCaseAndLineAtPosition) {
  Fields f({"1234", "Alle", "laerer=AB", "Laerer=CD", "kode"});
  EXPECT_EQ(f.value("Laerer"), "AB");  // first line of that name wins
  EXPECT_EQ(f.value("Alle"), "");
  EXPECT_EQ(f.value("missing"), "");
  EXPECT_EQ(f.line(0), "1234");
  EXPECT_EQ(f.line(9), "");
  EXPECT_EQ(valueOfLine("a=b=c"), "b=c");
  EXPECT_EQ(valueOfLine("Alle"), "Alle");
  EXPECT_EQ(encodeSpaces("2b En x"), "2b%20En%20x");
}

// Every byte at every place of values up to two blocks of eight and a half long: only
// & < > " ' are escaped, wherever they stand (near misses such as = ? % $ and bytes with
// the high bit set stay as they are).
TEST(HtmlEscapeTest, EveryByteAtEveryPlace) {
  const auto reference = [](const std::string& text) {
    std::string out;
    for (char c : text) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
      }
    }
    return out;
  };
  for (size_t length = 1; length <= 20; ++length)
    for (size_t at = 0; at < length; ++at)
      for (int byte = 0; byte < 256; ++byte) {
        std::string text(length, 'a');
        text[at] = char(byte);
        if (at + 1 < length) text[length - 1] = '<';  // a second one after it
        ASSERT_EQ(htmlEscape(text), reference(text)) << length << " " << at << " " << byte;
      }
  EXPECT_EQ(htmlEscape("Ærø & \"Søn\" <a='b'> =?%$ 12345678<"),
            "Ærø &amp; &quot;Søn&quot; &lt;a=&#39;b&#39;&gt; =?%$ 12345678&lt;");
}

TEST(EncodingTest, RoundTripsWindows1252AndEscapesTheRest) {
  EXPECT_EQ(cp1252FromUtf8("æøåÆØÅé¤€"), "\xE6\xF8\xE5\xC6\xD8\xC5\xE9\xA4\x80");
  EXPECT_EQ(cp1252FromUtf8("Ā✓"), "&#256;&#10003;");
  EXPECT_EQ(utf8FromCp1252("\xE6\x80\x9F"), "æ€Ÿ");
  std::string all;
  for (int c = 1; c < 256; ++c) all += char(c);
  EXPECT_EQ(cp1252FromUtf8(utf8FromCp1252(all)), all);
}

TEST(ColourTest, ConversionsOfStoredColours) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      // stored, convertColour (body, table), pageColour (farve tag)
      {"C0C0C0", "C0C0C0", "C0C0C0"},
      {"FF8000", "0080FF", "0080FF"},
      {"C0FFFF", "FFFFC0", "FFFFC0"},
      {"FF", "FFFFFF", "FF"},
      {"", "FFFFFF", ""},
  };
  for (auto [stored, converted, page] : cases) {
    EXPECT_EQ(convertColour(stored), converted) << stored;
    EXPECT_EQ(pageColour(stored), page) << stored;
  }
  EXPECT_EQ(pageColour("clSilver"), "Silver");
  EXPECT_EQ(pageColour("clWhite"), "White");
}

TEST(SetupTest, StudentNameExpression) {
  const std::string full = "elev2.fornavn+\" \"+elev2.efternavn ", shortName = "elev2.kortnavn ",
                    number = "cast(elev2.elevnr as char(10)) ";
  struct Case { long long setting; const char* master; const std::string& want; };
  const Case cases[] = {
      {0, "", full},           {0, "whatever", full},  {1, "", shortName},  {2, "", number},
      {1, "abc", full},        {2, "cba", full},       {2, "ABC", number},  {1, "zzz", shortName},
  };
  for (const auto& c : cases)
    EXPECT_EQ(studentNameExpression(c.setting, c.master, "abc"), c.want) << c.setting << " " << c.master;
}

TEST(SetupTest, IniLines) {
  struct Case { const char* bytes; const char* location; const char* prefix; int delay; };
  const Case cases[] = {
      {"c:\\muno\\data\r\n2000\r\n", "c:\\muno\\data", "", 2000},
      {"/srv/depot&sig\r\n", "/srv/depot", "sig\\", 1500},
      {"/srv/depot&sig\\\r\n500", "/srv/depot", "sig\\", 500},
      {"winmuno", "winmuno", "", 1500},
      {"/d\r\n2000\r\nmore\r\n", "/d", "", 1500},  // CR LF runs later lines into line 2
      {"/d\r2000\r\rmore", "/d", "", 2000},          // a CR after a CR ends line 2
      {"/d\r\nabc\r\n", "/d", "", 1500},
      // Lines typed on the server end with LF alone.
      {"/srv/webmuno/depot\n1500\n", "/srv/webmuno/depot", "", 1500},
      {"/srv/depot&sig\n700\n", "/srv/depot", "sig\\", 700},
      {"/srv/depot\n", "/srv/depot", "", 1500},
      {"/d\n2000\nmore\n", "/d", "", 1500},
      // A PostgreSQL connection string: a URI keeps its own "&"-separated parameters.
      {"host=/run/postgresql dbname=skole\r\n", "host=/run/postgresql dbname=skole", "", 1500},
      {"host=/run/postgresql dbname=skole&sig\r\n", "host=/run/postgresql dbname=skole", "sig\\", 1500},
      {"postgresql://u@/skole?host=/run/pg&sslmode=disable\r\n900",
       "postgresql://u@/skole?host=/run/pg&sslmode=disable", "", 900},
      {"postgresql://u@/skole?host=/run/pg&sslmode=disable&sig\r\n",
       "postgresql://u@/skole?host=/run/pg&sslmode=disable", "sig\\", 1500},
      {"postgresql://u@h/skole&sig\n", "postgresql://u@h/skole", "sig\\", 1500},
  };
  for (const auto& c : cases) {
    IniSettings ini = parseIni(c.bytes);
    EXPECT_EQ(ini.location, c.location) << c.bytes;
    EXPECT_EQ(ini.signaturePrefix, c.prefix) << c.bytes;
    EXPECT_EQ(ini.ludusDelay, c.delay) << c.bytes;
  }
}

// Which locations are depots on PostgreSQL, and what of them a page or log may show.
TEST(SetupTest, PostgresLocations) {
  struct Case { const char* location; bool postgres; const char* shown; };
  const Case cases[] = {
      {"/srv/webmuno/depot", false, "/srv/webmuno/depot"},
      {"c:\\muno\\data", false, "c:\\muno\\data"},
      {"winmuno", false, "winmuno"},
      {"./a=b", false, "./a=b"},
      {"", false, ""},
      {"postgresql://skole@db.local/skole", true, "postgresql://skole@db.local/skole"},
      {"POSTGRES://skole:hemmelig@db.local:5433/skole", true, "POSTGRES://skole@db.local:5433/skole"},
      {"postgresql://skole:hem/mel@ig@/skole?host=/run/pg", true, "postgresql://skole@/skole?host=/run/pg"},
      {"postgresql:///skole?password=hemmelig&host=/run/pg", true, "postgresql:///skole?host=/run/pg"},
      {"postgresql:///skole?host=/run/pg&PASSWORD=hemmelig", true, "postgresql:///skole?host=/run/pg"},
      {"host=/run/postgresql dbname=skole", true, "host=/run/postgresql dbname=skole"},
      {"dbname = skole password = hemmelig user=a", true, "dbname = skole user=a"},
      {"password='hem mel\\'ig' dbname=skole", true, "dbname=skole"},
      {"  host=h Password=hemmelig", true, "host=h"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(data::isPostgresLocation(c.location), c.postgres) << c.location;
    EXPECT_EQ(data::locationForDisplay(c.location), c.shown) << c.location;
  }
}

TEST(SetupTest, MenuLinesFollowPathAndSettings) {
  Settings s;
  s.bodyColorAttr = "bgcolor=\"FFFFFF\"";
  auto t = menuTailLines(s, "");
  EXPECT_EQ(t[0], "<body bgcolor=\"FFFFFF\"><center><table><tr><td><ul id=\"nav\">");
  EXPECT_NE(t[1], "");  // empty path: both groups
  EXPECT_NE(t[2], "");
  EXPECT_EQ(t[5], "</ul></td></tr></table></center><br><br><br><br><br><br>");
  t = menuTailLines(s, "/search");
  EXPECT_NE(t[1], "");
  EXPECT_EQ(t[2], "");
  t = menuTailLines(s, "/bestilling");
  EXPECT_EQ(t[1], "");
  EXPECT_EQ(t[4].find("Sommerferiebestillinger"), std::string::npos);
  s.summerOrderingOpen = s.yearEndRecallOpen = true;
  t = menuTailLines(s, "/bestilling");
  EXPECT_NE(t[4].find("<li><a href=\"<#script>/form_bestil_sommer\">Sommerferiebestillinger</a></li><li><a "
                      "href=\"<#script>/Aarsslutning\">"),
            std::string::npos);
  s.noMenu = true;
  t = menuTailLines(s, "");
  EXPECT_EQ(t[1] + t[2] + t[3] + t[4], "");
  EXPECT_EQ(t[5], "</ul></td></tr></table></center>");
  EXPECT_EQ(menuBlock(s, "").size(), 81u);
}

TEST(ActionTableTest, SeventySixRowsInOrderWithOneDefault) {
  auto table = actionTable();
  ASSERT_EQ(table.size(), 76u);
  std::set<std::string> names;
  int defaults = 0;
  for (const auto& a : table) {
    EXPECT_TRUE(names.insert(a.name).second) << a.name;
    EXPECT_EQ(a.path[0], '/') << a.name;
    defaults += a.isDefault;
  }
  EXPECT_EQ(defaults, 1);
  EXPECT_STREQ(table[0].path, "/search");
  EXPECT_STREQ(table[43].name, "Action_Start");
  EXPECT_TRUE(table[43].isDefault);
  EXPECT_STREQ(table[75].path, "/startlectio_elev");
}

// Response bytes: the header block in its order, or the body alone without a protocol.
TEST(ResponseTest, HeaderBlockAndBody) {
  Response r;
  r.content = "ø";
  EXPECT_EQ(r.bytes(true), "Status: 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1\r\nContent:\r\n\r\n\xF8");
  EXPECT_EQ(r.bytes(false), "\xF8");
  Response empty;
  EXPECT_EQ(empty.bytes(true), "Status: 200 OK\r\nContent-Type: text/html\r\nContent:\r\n\r\n");
  Response pic;
  pic.contentType = "image/jpg";
  pic.stream = std::string("\xFF\xD8\x00\x01", 4);
  EXPECT_EQ(pic.bytes(true), "Status: 200 OK\r\nContent-Type: image/jpg\r\nContent-Length: 4\r\nContent:\r\n\r\n" +
                                *pic.stream);
  EXPECT_EQ(startupFailureBytes("EOutOfMemory", "no <room>"),
            "Status: 500 no <room>\r\nContent-Type: text/html\r\nContent-Length: 154\r\n\r\n"
            "<html><title>Internal Server Error 500</title>\r\n<h1>Internal Server Error 500</h1><hr>\r\n"
            "Exception: EOutOfMemory<br>\r\nMessage: no &lt;room&gt;<br></html>\r\n");
}

TEST(TemplateTest, ExpansionRules) {
  Request req(nullptr);
  Response resp;
  TWebModule1 m(req, resp);
  auto handler = [](TWebModule1&, const Tag& t) -> std::string {
    if (t.name == "script") return "/cgi/x.cgi";
    if (t.name == "echo") return "[" + t.param("a") + "|" + t.param("b") + "]";
    if (t.name == "again") return "<#script>";
    return "";
  };
  const std::pair<const char*, const char*> cases[] = {
      {"<a href=\"<#script>/x\">", "<a href=\"/cgi/x.cgi/x\">"},
      {"<#unknown>-<#unknown p=1>", "-"},
      {"<#echo a=1 b=\"two words\">", "[1|two words]"},
      {"<#again>", "<#script>"},
      {"<boglabel><#script><#script>", "<boglabel>/cgi/x.cgi/cgi/x.cgi"},
      {"<#Script>", ""},
  };
  for (auto [doc, want] : cases) EXPECT_EQ(expandTemplate(m, doc, +handler), want) << doc;
}

// A handler that fails reaches the frame's application error page, escaped.
void failingHandler(TWebModule1&, bool&) { throw std::runtime_error("boom <b>"); }
const PageRegistration kTestRegistration({}, {{"WebModule1Action_kantinestartAction", &failingHandler}}, {});

TEST(DispatchTest, UncaughtErrorGivesApplicationErrorPage) {
  setenv("PATH_INFO", "/START_KANTINE", 1);
  setenv("SERVER_PROTOCOL", "HTTP/1.1", 1);
  Request req(nullptr);
  Response resp;
  TWebModule1 m(req, resp);
  EXPECT_TRUE(dispatch(m));
  EXPECT_EQ(resp.statusText(), "500 Internal Server Error");
  EXPECT_EQ(resp.content,
            "<html><body><h1>Internal Application Error</h1>\r\n<p>boom &lt;b&gt;\r\n<p><hr width=\"100%\"><i>"
            "/START_KANTINE</i></body></html>");
  unsetenv("PATH_INFO");
  unsetenv("SERVER_PROTOCOL");
}

}  // namespace
