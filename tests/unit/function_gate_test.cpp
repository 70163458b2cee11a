// The function gate: its rules on webknapper, and that it is decided before the page is
// built, so a closed function's page never runs (and never writes).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "data/db.h"
#include "frame/actions.h"
#include "frame/registry.h"
#include "temp_depot.h"

namespace {

const char* const kAlert =
    "<script language=\"javascript\"> alert(\"Bogdepotet har i øjeblikket lukket for adgang til denne "
    "funktion\")\r history.go(-2)  </script>";

// A page that writes as soon as it is built, like an order page seeing "opret".
std::string GateTestWritingProducer(frame::TWebModule1& m) {
  data::Table t(m.session, "gate_journal");
  t.open();
  t.appendRecord({data::Value::text("skrevet")});
  return "siden";
}
const frame::PageRegistration kRegistration({{"GateTestWritingProducer", &GateTestWritingProducer}}, {}, {});

class FunctionGate : public ::testing::Test {
 protected:

  void exec(const std::string& sql) { depot_.exec(sql); }

  // Runs the gated row of `path` with the writing page; returns the page and the
  // number of rows the page wrote.
  std::pair<std::string, int> run(const std::string& path, const std::string& query) {
    setenv("PATH_INFO", path.c_str(), 1);
    setenv("QUERY_STRING", query.c_str(), 1);
    unsetenv("CONTENT_LENGTH");
    frame::Request request(nullptr);
    frame::Response response;
    frame::TWebModule1 m(request, response);
    m.session.setDatabaseName(depot_.dir().string() + "/");
    frame::ActionItem item{"Test", path.c_str(), "GateTestWritingProducer", "WebModule1Action_BestilAction",
                           false};
    EXPECT_TRUE(frame::runAction(m, item));
    data::Query q(m.session);
    q.setSql("select count(*) as n from gate_journal");
    q.open();
    int written = int(q.field("n").asInteger());
    return {response.content, written};
  }

  TempDepot depot_{"gate-test",
                   "CREATE TABLE webknapper (knapnavn TEXT, sti TEXT, aktiv BOOLEAN);"
                   "CREATE TABLE gate_journal (tekst TEXT);",
                   false};
};

TEST_F(FunctionGate, ClosedFunctionAnswersTheAlertAndWritesNothing) {
  exec("INSERT INTO webknapper VALUES ('bestil', 'bestilling', 0)");
  auto [page, written] = run("/bestilling", "");
  EXPECT_EQ(page, kAlert);
  EXPECT_EQ(written, 0);
}

TEST_F(FunctionGate, OpenFunctionBuildsThePage) {
  exec("INSERT INTO webknapper VALUES ('bestil', 'bestilling', 1)");
  auto [page, written] = run("/bestilling", "");
  EXPECT_EQ(page, "siden");
  EXPECT_EQ(written, 1);
}

TEST_F(FunctionGate, Rules) {
  struct Case {
    const char* rows;  // VALUES of webknapper
    const char* path;
    const char* query;
    bool open;
  } cases[] = {
      {"('k','bestilling',1)", "/bestilling", "", true},
      {"('k','BESTILLING',1)", "/Bestilling", "", true},  // letters compared without case
      {"('k','bestilling',0)", "/bestilling", "x", false},
      // Both the row of the function and the row with the first query piece count.
      {"('k','bestilling',0),('k','bestilling?x',1)", "/bestilling", "x", true},
      {"('k','bestilling',1),('k','bestilling?x',0)", "/bestilling", "x", true},
      {"('k','bestilling?x',1)", "/bestilling", "y", false},
      {"('k','bestilling?x',1)", "/bestilling", "", false},
      // Ludus paths are gated by the rows of their plain functions.
      {"('k','elevlaan',1)", "/ludus_elevlaan", "", true},
      {"('k','ludus_elevlaan',1)", "/ludus_elevlaan", "", false},
      {"('k','elevlaan',0)", "/ludus_elevlaan", "", false},
      // A recall link with a query string is always open.
      {"('k','Hjemkaldelse',0)", "/Hjemkaldelse", "AB&3a", true},
      {"('k','Hjemkaldelse',0)", "/Hjemkaldelse", "", false},
      {"('k','Hjemkaldelse',0)", "/ludus_Hjemkaldelse", "z", true},
      {"('k','x',1)", "/reserver", "", false},  // no row: closed
  };
  for (const Case& c : cases) {
    exec(std::string("DELETE FROM webknapper; DELETE FROM gate_journal; INSERT INTO webknapper VALUES ") + c.rows);
    auto [page, written] = run(c.path, c.query);
    EXPECT_EQ(page == "siden", c.open) << c.rows << " " << c.path << "?" << c.query;
    EXPECT_EQ(written, c.open ? 1 : 0) << c.rows << " " << c.path;
  }
}

}  // namespace
