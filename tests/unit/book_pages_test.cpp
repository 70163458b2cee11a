// The book overview and book holders pages: the statements they compose (request text
// only as literals), the view the holders page shows, and the cover addresses.
#include <gtest/gtest.h>

#include <chrono>

#include "pages/lookup/book_holders.h"
#include "pages/lookup/book_overview.h"

namespace {

// The column list handed to bookOverviewSql: upper-case names, each between commas.
const char* const kColumns = ",BOGNUMMER,TITEL,FORFATTER,FORLAG,FAG,ANTAL,TOTAL,PRIS,EBOG,ART,PLADS,SVIND,";
// The fixed select list that every expected overview statement starts with. antal is shown as
// udlånt, and rest is total minus antal.
const char* const kHead =
    "select bog2.bognummer,bog2.titel,bog2.forfatter,bog2.forlag, bog2.fag, bog2.antal as udlånt, "
    "bog2.total,bog2.total-bog2.antal as rest \n";

// The cover's EAN, read with each row (not shown as a column).
const std::string kEan = ",(select ean from eannumre where eannumre.bognummer = bog2.bognummer) as wm_ean\n";

// The builders return lines. Ending each one with "\n" lets one string compare the whole
// statement, which is why every expected text ends in a newline.
std::string joined(const std::vector<std::string>& lines) {
  std::string out;
  for (auto& l : lines) out += l + "\n";
  return out;
}

// In these cases, a free word is upper-cased and sought with instr in wm_soegetekst. A name=value
// term becomes upper(name) like "%VALUE%". bognummer=520850 stays a plain comparison. "hylde=3"
// becomes 1=0, so that search finds nothing. A typed quote is doubled inside its literal. The
// placering and svind flags add bog2.plads and bog2.svind before bog2.ebog.
TEST(BookOverviewSql, OptionalColumnsAndSearchTerms) {
  struct Case {
    const char* search;
    bool placering, svind;
    std::string want;
  } cases[] = {
      {"dansk", false, false,
       std::string(kHead) +
           ",bog2.ebog\n" + kEan + "  from bog2\n where  (\n"
           "(instr(wm_soegetekst, \"DANSK\") > 0 or (select max(bognummer) from bog2) > 9e999 and typeof(bognummer) in ('text', 'blob') and "
           "instr(upper(\"B0\"+cast(bognummer as char(6))), \"DANSK\") > 0)\n"
           ") and bog2.bognummer is not null order by +bog2.bognummer desc\n"},
      {"fag=dansk titel=litteratur", true, true,
       std::string(kHead) +
           ",bog2.plads\n,bog2.svind\n,bog2.ebog\n" + kEan + "  from bog2\n where  (\n"
           "upper(fag) like \"%DANSK%\" and\nupper(titel) like \"%LITTERATUR%\"\n) and bog2.bognummer is not null order by +bog2.bognummer desc\n"},
      {"bognummer=520850", false, true,
       std::string(kHead) + ",bog2.svind\n,bog2.ebog\n" + kEan + "  from bog2\n where  (\nbognummer=520850\n"
                            ") and bog2.bognummer is not null order by +bog2.bognummer desc\n"},
      {"dansk hylde=3", true, false,
       std::string(kHead) + ",bog2.plads\n,bog2.ebog\n" + kEan + "  from bog2\n where  (\n"
                            "instr(wm_soegetekst, \"DANSK\") > 0 and\n1=0\n"
                            ") and bog2.bognummer is not null order by +bog2.bognummer desc\n"},
      // A quote typed into the search stays inside the literal.
      {"x\"or\"1", false, false,
       std::string(kHead) +
           ",bog2.ebog\n" + kEan + "  from bog2\n where  (\n"
           "(instr(wm_soegetekst, \"X\"\"OR\"\"1\") > 0 or (select max(bognummer) from bog2) > 9e999 and typeof(bognummer) in ('text', 'blob') and "
           "instr(upper(\"B0\"+cast(bognummer as char(6))), \"X\"\"OR\"\"1\") > 0)\n) and bog2.bognummer is not null order by +bog2.bognummer desc\n"},
  };
  // With the last argument true the rows need a book number, and the order uses +bog2.bognummer.
  // In SQLite the unary plus keeps the index of bognummer from being used for the order. With
  // false, the rows are those without a number, ordered by the plain column.
  for (const Case& c : cases)
    EXPECT_EQ(joined(lookup::bookOverviewSql(c.search, kColumns, c.placering, c.svind, true)), c.want) << c.search;
  // The titles without a book number: the same conditions, in the order of the number's index.
  EXPECT_EQ(joined(lookup::bookOverviewSql("bognummer=520850", kColumns, false, false, false)),
            std::string(kHead) + ",bog2.ebog\n" + kEan + "  from bog2\n where  (\nbognummer=520850\n"
                                 ") and bog2.bognummer is null order by bog2.bognummer desc\n");
}

TEST(BookHoldersSql, ClassList) {
  const std::string head =
      "select bog2.bognummer,bog2.titel,hold2win.holdnr,count(elev2.elevnr) as antal,hold2win.lærer,"
      "hold2win.fag, hold2win.hjemkaldt, hold2win.hjemdato, bog2.antal as ialt_udlånt  \n";
  const std::string where =
      "where hold2win.bognummer =\"520850\" and hold2win.bognummer=bog2.bognummer and "
      "bog2.bognummer=ud2.bognummer and ud2.elevnummer=elev2.elevnr \n";
  const std::string tail =
      "and instr(elev2.klasse, \",\"+hold2win.holdnr+\",\") > 0 \n"
      "group by bog2.bognummer,bog2.titel,hold2win.holdnr,hold2win.lærer,hold2win.fag,hold2win.hjemkaldt, "
      "hold2win.hjemdato, hold2win.uddato,bog2.antal \n"
      "order by bog2.bognummer\n";
  // With true, ud2 is cross joined first, and loans are limited to students listed for the class
  // in wm_elevklasse. With false the plain table list is used. Both keep the instr test for
  // ",holdnr," in klasse, and the book number is compared as the quoted text "520850".
  EXPECT_EQ(joined(lookup::classHoldersSql(520850, true)),
            head + "from hold2win cross join ud2,bog2,elev2 \n" + where +
                "and ud2.elevnummer in (select elevnr from wm_elevklasse where klasse = hold2win.holdnr) \n" + tail);
  EXPECT_EQ(joined(lookup::classHoldersSql(520850, false)), head + "from bog2,hold2win,ud2,elev2 \n" + where + tail);
}

// The view decides what follows the join. Recalled adds afleveres is not null. FromClass joins
// elevhold and compares hold with the class as a double-quoted literal, doubling any quote in it.
// Every view orders by navn.
TEST(BookHoldersSql, StudentViews) {
  const std::string n = "elev2.fornavn+\" \"+elev2.efternavn ";
  const std::string head =
      "select ud2.bognummer, bog2.titel,elev2.elevnr, elev2.fornavn+\" \"+elev2.efternavn "
      "+\", \"+elev2.stamklasse as navn, ud2.afleveres,ud2.uddato from bog2,elev2,ud2";
  const std::string join = "\" and bog2.bognummer=ud2.bognummer and elev2.elevnr=ud2.elevnummer";
  struct Case {
    lookup::HolderViewKind view;
    const char* cls;
    std::string want;
  } cases[] = {
      {lookup::HolderViewKind::AllStudents, "", head + " where bognummer=\"7" + join + " order by navn"},
      {lookup::HolderViewKind::Recalled, "",
       head + " where bognummer=\"7" + join + " and ud2.afleveres is not null order by navn"},
      {lookup::HolderViewKind::FromClass, "1y  DA",
       head + ",elevhold where bognummer=\"7" + join +
           " and elev2.elevnr=elevhold.elevnr and elevhold.hold=\"1y  DA\" order by navn"},
      // A class name with quotes is a literal, never SQL.
      {lookup::HolderViewKind::FromClass, "x\" or \"1\"=\"1",
       head + ",elevhold where bognummer=\"7" + join +
           " and elev2.elevnr=elevhold.elevnr and elevhold.hold=\"x\"\" or \"\"1\"\"=\"\"1\" order by navn"},
  };
  for (const Case& c : cases) EXPECT_EQ(lookup::studentHoldersSql(7, c.view, c.cls, n), c.want) << c.cls;
}

// A non-empty art picks the view, and one it does not know, such as "xyz", falls back to Classes.
// With an empty art, the query "elever" in any case gives AllStudents. An explicit art wins over
// the query: "hold" with "elever" still gives Classes.
TEST(BookHolders, ViewInForce) {
  using V = lookup::HolderViewKind;
  struct Case {
    const char* art;
    const char* query;
    V want;
  } cases[] = {
      {"", "", V::Classes},           {"", "520850", V::Classes},     {"", "elever", V::AllStudents},
      {"", "ELEVER", V::AllStudents}, {"hold", "elever", V::Classes}, {"alle", "", V::AllStudents},
      {"hjem", "", V::Recalled},      {"fra_hold", "", V::FromClass}, {"xyz", "", V::Classes},
  };
  for (const Case& c : cases) EXPECT_EQ(lookup::holderViewOf(c.art, c.query), c.want) << c.art << "/" << c.query;
}

// A cover address is host + "/bogbilleder/" + EAN + ".jpg", and a portal image is host +
// "/images/" + name + ".jpg". An empty host leaves a path. In the EAN, ' " blank < > and / become
// %27 %22 %20 %3C %3E %2F.
TEST(CoverAddress, PathsAndEncoding) {
  EXPECT_EQ(lookup::coverServiceUrl("http://covers.test", "9788702012345"),
            "http://covers.test/bogbilleder/9788702012345.jpg");
  EXPECT_EQ(lookup::portalImageUrl("", "xxx"), "/images/xxx.jpg");
  // Stored EAN text never leaves the address: quotes, blanks and markup are encoded.
  EXPECT_EQ(lookup::coverServiceUrl("", "97'8\" <b>/x"), "/bogbilleder/97%278%22%20%3Cb%3E%2Fx.jpg");
}

// Without a cover host, the service path is returned as it is and nothing is asked of the network.
TEST(CoverAddress, NoCoverHostMeansNoProbe) {
  lookup::CoverProbe probe;
  lookup::CoverHosts hosts{"", "http://portal.test"};
  EXPECT_EQ(lookup::coverAddress(probe, hosts, "123"), "/bogbilleder/123.jpg");
  EXPECT_EQ(probe.probesMade(), 0u);
}

// Every call must fall back to the portal's image. At most one probe is allowed, and the
// two-second bound shows that no call waits on the refused port.
TEST(CoverProbe, HostThatDoesNotAnswerIsAskedOnce) {
  // Port 1 on loopback refuses at once: the first probe fails, the rest are not made.
  lookup::CoverProbe probe;
  lookup::CoverHosts hosts{"http://127.0.0.1:1", "http://portal.test"};
  auto start = std::chrono::steady_clock::now();
  for (const char* ean : {"1", "2", "3"})
    EXPECT_EQ(lookup::coverAddress(probe, hosts, ean), std::string("http://portal.test/images/") + ean + ".jpg");
  EXPECT_LE(probe.probesMade(), 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// With a budget of zero milliseconds, fetchable answers false without making a probe.
TEST(CoverProbe, SpentBudgetAnswersNo) {
  lookup::CoverProbe probe(std::chrono::milliseconds(0));
  EXPECT_FALSE(probe.fetchable("http://127.0.0.1:1/bogbilleder/1.jpg"));
  EXPECT_EQ(probe.probesMade(), 0u);
}

}  // namespace
