// The query table producer's exact output, its parameter binding and its hooks, on a
// small depot file made for the test.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <string>

#include "data/db.h"
#include "frame/query_table.h"
#include "frame/request.h"

namespace {

using frame::CaptionAlignKind;
using frame::HAlignKind;
using frame::QueryTableProducer;
using frame::VAlignKind;

// A depot folder with one table `elev` of `n` rows (nr 1..n, navn "E<nr>").
class QueryTableTest : public ::testing::Test {
 protected:
  // Builds a fresh folder per test holding depot.sqlite with rows 1 to 25 (navn "E1" to "E25") and
  // a row 99 whose name is markup; the tests' queries read it through session_.
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the template has to be a writable array rather than
    // a string literal; dir_ copies the result.
    char tmpl[] = "/tmp/qt_test_XXXXXX";
    dir_ = mkdtemp(tmpl);
    sqlite3* db = nullptr;
    // ASSERT_EQ in a void method returns from SetUp on failure, so the later steps are skipped and
    // the test fails.
    ASSERT_EQ(sqlite3_open((dir_ + "/depot.sqlite").c_str(), &db), SQLITE_OK);
    std::string sql = "create table elev (nr integer, navn text);";
    for (int i = 1; i <= 25; ++i)
      sql += "insert into elev values (" + std::to_string(i) + ", 'E" + std::to_string(i) + "');";
    // Row 99 lets the tests check that a stored value holding markup reaches the page escaped.
    sql += "insert into elev values (99, '<b>fed</b>');";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    session_.setDatabaseName(dir_);
  }
  // The session is closed before its folder is removed. The CGI variables that request() sets are
  // cleared so no later test inherits a method or query string.
  void TearDown() override {
    session_.close();
    std::filesystem::remove_all(dir_);
    for (const char* v : {"REQUEST_METHOD", "QUERY_STRING", "CONTENT_LENGTH", "CONTENT_TYPE"}) unsetenv(v);
  }

  // A request with the given method, query string and body.
  std::unique_ptr<frame::Request> request(const char* method, const char* query, const std::string& body) {
    // The method, query string and body length go into the environment the way a CGI server passes
    // them; the body is read from the stream given to frame::Request.
    setenv("REQUEST_METHOD", method, 1);
    setenv("QUERY_STRING", query, 1);
    setenv("CONTENT_LENGTH", std::to_string(body.size()).c_str(), 1);
    // A deque keeps earlier strings in place as more are added, so the buffers that open fmemopen
    // streams point into stay valid.
    bodies_.push_back(body);
    // The length counts the terminating NUL, so even an empty body gives a buffer of one byte.
    FILE* in = fmemopen(bodies_.back().data(), bodies_.back().size() + 1, "r");
    files_.push_back(in);
    return std::make_unique<frame::Request>(in);
  }

  std::string dir_;
  std::deque<std::string> bodies_;
  std::vector<FILE*> files_;
  data::Session session_;

 public:
  // The streams are closed here, after TearDown, when the Request objects that read them are gone.
  ~QueryTableTest() override {
    for (FILE* f : files_) fclose(f);
  }
};

TEST_F(QueryTableTest, WritesHeaderTableAndFooterWithExactBytes) {
  data::Query q(session_);
  q.setSql("select nr, navn from elev where nr <= 2 order by nr");
  QueryTableProducer p;
  p.query = &q;
  p.caption = "<h2>Elever</h2>";
  p.header = {"<p>top</p>", ""};
  p.footer = {"<p>bund</p>"};
  // In order: width in percent, alignment, cell spacing, cell padding, border, background colour
  // and extra attribute text.
  p.tableAttributes = {90, HAlignKind::Center, 3, 1, 1, "C0C0C0", "id=\"t\""};
  p.rowAttributes = {HAlignKind::Left, VAlignKind::Top, "FFFFFF", "class=\"r\""};
  // Each column is a field name, its data-cell attributes, a header title (empty keeps the field
  // name) and its header-cell attributes. A name the query lacks still gets a header and empty
  // cells.
  p.columns = {{"nr", {HAlignKind::Right, VAlignKind::None, "", ""}, "", {}},
               {"navn", {}, "Navn", {HAlignKind::None, VAlignKind::Bottom, "00FF00", "x=1"}},
               {"findes_ikke", {}, "", {}}};
  // Header lines each end in CRLF, so the empty second one gives a bare CRLF. The caption sits
  // inside the table tag, and the footer follows "</Table>" directly.
  EXPECT_EQ(p.content(nullptr),
            "<p>top</p>\r\n\r\n"
            "<Table Width=\"90%\" Align=\"center\" CellSpacing=3 CellPadding=1 Border=1 BgColor=\"C0C0C0\" id=\"t\">"
            "<Caption ><h2>Elever</h2></Caption>\r\n"
            "<TR Align=\"left\" VAlign=\"top\" BgColor=\"FFFFFF\" class=\"r\">"
            "<TH>nr</TH><TH VAlign=\"bottom\" BgColor=\"00FF00\" x=1>Navn</TH><TH>findes_ikke</TH></TR>\r\n"
            "<TR Align=\"left\" VAlign=\"top\" BgColor=\"FFFFFF\" class=\"r\">"
            "<TD Align=\"right\">1</TD><TD>E1</TD><TD></TD></TR>\r\n"
            "<TR Align=\"left\" VAlign=\"top\" BgColor=\"FFFFFF\" class=\"r\">"
            "<TD Align=\"right\">2</TD><TD>E2</TD><TD></TD></TR>\r\n"
            "</Table><p>bund</p>\r\n");
}

// With no columns listed, every field is shown in the query's order. The table gets only the
// default width of 100 percent and no other attribute.
TEST_F(QueryTableTest, DefaultsShowEveryFieldAndOnlyTheWidth) {
  data::Query q(session_);
  q.setSql("select navn, nr from elev where nr = 99");
  QueryTableProducer p;
  p.query = &q;
  // A stored value with markup is shown as text.
  EXPECT_EQ(p.content(nullptr),
            "<Table Width=\"100%\">\r\n<TR><TH>navn</TH><TH>nr</TH></TR>\r\n"
            "<TR><TD>&lt;b&gt;fed&lt;/b&gt;</TD><TD>99</TD></TR>\r\n</Table>");
  q.setSql("select navn from elev where nr = 1000");
  // A width of zero drops the Width attribute. A query with no rows still writes the header row.
  p.tableAttributes.width = 0;
  EXPECT_EQ(p.content(nullptr), "<Table>\r\n<TR><TH>navn</TH></TR>\r\n</Table>");
  // A producer without a query writes nothing at all, not even a table tag.
  EXPECT_EQ(QueryTableProducer().content(nullptr), "");  // no query
}

TEST_F(QueryTableTest, CaptionAlignment) {
  data::Query q(session_);
  q.setSql("select nr from elev where nr = 1");
  QueryTableProducer p;
  p.query = &q;
  p.caption = "C";
  // None writes "<Caption >" with no alignment; Top and Bottom add an Align after a second blank.
  struct {
    CaptionAlignKind align;
    const char* start;
  } cases[] = {{CaptionAlignKind::None, "<Caption >"},
               {CaptionAlignKind::Top, "<Caption  Align=\"Top\">"},
               {CaptionAlignKind::Bottom, "<Caption  Align=\"Bottom\">"}};
  for (auto& c : cases) {
    p.captionAlign = c.align;
    EXPECT_EQ(p.content(nullptr), std::string("<Table Width=\"100%\">") + c.start +
                                      "C</Caption>\r\n<TR><TH>nr</TH></TR>\r\n<TR><TD>1</TD></TR>\r\n</Table>");
  }
}

// maxRows is never set, so the producer's default limit is what caps the rows here.
TEST_F(QueryTableTest, MaxRowsCutsTheRowsSilentlyAndNumbersCellRowsFromOne) {
  data::Query q(session_);
  q.setSql("select nr from elev where nr <= 25 order by nr");
  QueryTableProducer p;
  p.query = &q;
  std::vector<int> rowsSeen;
  p.onFormatCell = [&](QueryTableProducer&, int row, int col, std::string&, HAlignKind&, VAlignKind&,
                       std::string&, std::string& data) {
    rowsSeen.push_back(row);
    // Row 0 is the header, so only data cells are wrapped in a link.
    if (row > 0) data = "<a href=\"x?" + data + "\">" + data + "</a>";
  };
  std::string out = p.content(nullptr);
  // There are 21 calls for the one column: the header (row 0) plus 20 data rows, so the default
  // limit cuts 25 rows to 20.
  ASSERT_EQ(rowsSeen.size(), 21u);
  for (int i = 0; i <= 20; ++i) EXPECT_EQ(rowsSeen[i], i);
  EXPECT_NE(out.find("<TD><a href=\"x?20\">20</a></TD></TR>\r\n</Table>"), std::string::npos);
  EXPECT_EQ(out.find(">21<"), std::string::npos);
  // The query stopped reading at the last row shown; its statement, kept for the next
  // use, starts again from the first row.
  EXPECT_EQ(q.recordCount(), 20u);
  q.open();
  EXPECT_EQ(q.recordCount(), 25u);
  EXPECT_EQ(q.field("nr").asInteger(), 1);
  // The hook gets a stored value escaped and writes its own markup around it as it stands.
  q.setSql("select navn from elev where nr = 99");
  // With no columns listed, every field is shown again, and the hook still runs on them.
  p.columns.clear();
  EXPECT_NE(p.content(nullptr).find("<TD><a href=\"x?&lt;b&gt;fed&lt;/b&gt;\">&lt;b&gt;fed&lt;/b&gt;</a></TD>"),
            std::string::npos);
}

// A hook that changes one cell's attributes gets a tag of its own for that cell only, in
// any column; formatColumns keeps the hook to the chosen columns' data cells (header
// cells still go through it) and writes the others as their column gives them.
TEST_F(QueryTableTest, HookChangesOneCellAndSeesOnlyItsColumns) {
  data::Query q(session_);
  q.setSql("select nr, navn, nr as n2 from elev where nr <= 2 order by nr");
  QueryTableProducer p;
  p.query = &q;
  p.tableAttributes.width = 0;
  p.rowAttributes = {HAlignKind::None, VAlignKind::None, "FFFFFF", ""};
  p.columns = {{"nr", {HAlignKind::Right, VAlignKind::None, "", ""}, "", {}},
               {"navn", {HAlignKind::None, VAlignKind::None, "00FF00", ""}, "", {}},
               {"n2", {}, "", {}}};
  std::vector<std::string> seen;
  p.onFormatCell = [&](QueryTableProducer&, int row, int col, std::string& bg, HAlignKind& align, VAlignKind& valign,
                       std::string& custom, std::string& data) {
    seen.push_back(std::to_string(row) + ":" + std::to_string(col));
    // Header calls return at once, so the header cells keep their plain names and no brackets.
    if (row == 0) return;
    if (data == "E2") bg = "FF0000";
    // Only row 1's first cell drops the column's right alignment; row 2 keeps Align="right" from
    // its column.
    if (data == "1" && col == 0) align = HAlignKind::None;
    // The value "2" in column 2 occurs only in row 2, so only that cell gets its own VAlign and
    // extra attribute.
    if (data == "2" && col == 2) {
      valign = VAlignKind::Top;
      custom = "x=2";
    }
    data = "[" + data + "]";
  };
  const std::string head = "<Table>\r\n<TR BgColor=\"FFFFFF\"><TH>nr</TH><TH>navn</TH><TH>n2</TH></TR>\r\n";
  EXPECT_EQ(p.content(nullptr),
            head +
                "<TR BgColor=\"FFFFFF\"><TD>[1]</TD><TD BgColor=\"00FF00\">[E1]</TD><TD>[1]</TD></TR>\r\n"
                "<TR BgColor=\"FFFFFF\"><TD Align=\"right\">[2]</TD><TD BgColor=\"FF0000\">[E2]</TD>"
                "<TD VAlign=\"top\" x=2>[2]</TD></TR>\r\n</Table>");
  // Nine calls: three header cells and two rows of three data cells.
  EXPECT_EQ(seen.size(), 9u);
  seen.clear();
  // Column indexes count from zero, so {1} is navn. Its data cells go through the hook, and nr and
  // n2 are written as their columns give them, without brackets.
  p.formatColumns = {1};
  EXPECT_EQ(p.content(nullptr),
            head +
                "<TR BgColor=\"FFFFFF\"><TD Align=\"right\">1</TD><TD BgColor=\"00FF00\">[E1]</TD><TD>1</TD></TR>\r\n"
                "<TR BgColor=\"FFFFFF\"><TD Align=\"right\">2</TD><TD BgColor=\"FF0000\">[E2]</TD><TD>2</TD>"
                "</TR>\r\n</Table>");
  EXPECT_EQ(seen, (std::vector<std::string>{"0:0", "0:1", "0:2", "1:1", "2:1"}));
}

TEST_F(QueryTableTest, CreateContentHookCanStopTheWholeOutput) {
  data::Query q(session_);
  q.setSql("select nr from elev");
  QueryTableProducer p;
  p.query = &q;
  p.header = {"kopi"};
  p.footer = {"fod"};
  bool queryWasOpen = false;
  // The hook runs once the query is open; clearing proceed suppresses the header and footer along
  // with the table.
  p.onCreateContent = [&](QueryTableProducer& s, bool& proceed) {
    queryWasOpen = s.query->active();
    proceed = false;
  };
  EXPECT_EQ(p.content(nullptr), "");
  EXPECT_TRUE(queryWasOpen);
}

// Parameters come from the posted form for POST, from the query string for GET, and
// not at all for any other method; names match without regard to case.
TEST_F(QueryTableTest, BindsParametersFromTheFieldsOfTheRequestMethod) {
  data::Query q(session_);
  q.setSql("select nr from elev where nr = :elevnr or navn = :navn");
  QueryTableProducer p;
  p.query = &q;
  p.columns = {{"nr", {}, "", {}}};
  struct {
    const char* method;
    const char* query;
    const char* body;
    // POST reads only the body, even when the query string has the same name. GET reads only the
    // query string. HEAD binds nothing, so neither condition matches and no row is written.
    const char* rows;  // the data cells, in order
  } cases[] = {
      {"POST", "elevnr=1", "Elevnr=3&NAVN=E5", "<TD>3</TD><TD>5</TD>"},
      {"GET", "ELEVNR=2&x=1", "elevnr=4", "<TD>2</TD>"},
      {"HEAD", "elevnr=2", "elevnr=4", ""},
      {"POST", "", "elevnr=7&elevnr=8", "<TD>8</TD>"},  // the last of a repeated name wins
  };
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.query + " / " + c.body);
    // Each case gets a new query because a parameter keeps its value when no field sets it. A
    // value bound in one case would otherwise carry into the next.
    data::Query fresh(session_);
    fresh.setSql(q.sqlText());
    p.query = &fresh;
    auto req = request(c.method, c.query, c.body);
    std::string out = p.content(req.get());
    std::string cells;
    // Collects each "<TD>…</TD>" cell in order; searching on from at + 1 moves past the cell just
    // taken.
    for (size_t at = out.find("<TD>"); at != std::string::npos; at = out.find("<TD>", at + 1))
      cells += out.substr(at, out.find("</TD>", at) + 5 - at);
    EXPECT_EQ(cells, c.rows);
  }
}

TEST_F(QueryTableTest, ParametersWithoutAFieldKeepTheirValues) {
  data::Query q(session_);
  q.setSql("select nr from elev where nr = :a or nr = :b");
  q.setParam("a", int64_t(6));
  q.setParam("b", int64_t(9));
  QueryTableProducer p;
  p.query = &q;
  // Only b has a posted field, so a keeps 6 and b's 9 is replaced by the posted 10.
  auto req = request("POST", "", "b=10");
  std::string out = p.content(req.get());
  EXPECT_NE(out.find("<TD>6</TD>"), std::string::npos);
  EXPECT_NE(out.find("<TD>10</TD>"), std::string::npos);
  EXPECT_EQ(out.find("<TD>9</TD>"), std::string::npos);
}

TEST(QueryTableSetupTest, MenuHeaderIsAddedOnlyWhenTheMenuIsShown) {
  frame::Settings s;
  s.stylesheetHead = "<head>css</head>";
  // Both "<#script>" marks in the second line are replaced with ".", as the expected header shows.
  s.menuLines = {"<style>", "<a href=\"<#script>/form_elev\">x</a><a href=\"<#script>/y\">", "</ul>"};
  s.tableStyleBlock = "<style type=\"text/css\" media=\"all\">\r</style>\r";
  s.menuShown = true;
  QueryTableProducer p;
  p.header = {""};
  // The stylesheet head, the menu lines and the table style block are appended in that order after
  // the header entries already there.
  frame::addMenuHeader(p, s);
  EXPECT_EQ(p.header, (std::vector<std::string>{"", "<head>css</head>", "<style>",
                                                "<a href=\"./form_elev\">x</a><a href=\"./y\">", "</ul>",
                                                "<style type=\"text/css\" media=\"all\">\r</style>\r"}));
  QueryTableProducer hidden;
  s.menuShown = false;
  frame::addMenuHeader(hidden, s);
  // With the menu hidden nothing is added, so the default header stays empty.
  EXPECT_TRUE(hidden.header.empty());
}

}  // namespace
