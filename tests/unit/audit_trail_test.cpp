// The store's record of who changed what, on a real depot of each engine: one audit row
// per write that lands, none for one that is undone or touches only scratch tables, a
// refusal kept even when its transaction is undone, secrets named but never shown. The
// rows are the same on both engines, but for SQLite's row number ("elev2 #3"), which
// PostgreSQL's rows do not have.
#include <regex>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "data/db.h"
#include "temp_depot.h"

namespace {

// Seeds two students and one teacher code. In SQLite they are rows #1 and #2, so the insert in the
// third case lands as #3. The code 'hemmeligt' must never show up in any audit text.
const char* const kRows =
    "INSERT INTO elev2 (elevnr, fornavn, efternavn) VALUES (1, 'Ane', 'Berg'), (2, 'Bo', 'Dal');"
    "INSERT INTO lptabel (laerer, kode) VALUES ('AB', 'hemmeligt');";

// Each statement gets its own Query. A statement the store refuses surfaces as data::DbError,
// which the fourth case relies on.
void exec(data::Session& s, const std::string& sql) {
  data::Query q(s);
  q.setSql(sql);
  q.execSql();
}

// One scenario: a name for SCOPED_TRACE, an action run on a session whose audit actor is already
// set, and the audit rows it must leave.
struct Case {
  const char* name;
  std::function<void(data::Session&)> act;
  // "handling|aendringer" of every audit row, in order
  std::vector<std::string> rows;
};

// Every case runs on a fresh depot, so no case sees another's writes or audit rows.
const Case kCases[] = {
    {"a transaction's statements make one row",
     [](data::Session& s) {
       data::Transaction tx(s);
       exec(s, "update elev2 set fornavn = 'Anne' where elevnr = 1");
       exec(s, "delete from elev2 where elevnr = 2");
       tx.commit();
     },
     {"skrevet|rettet elev2 #1 (elevnr=1, fornavn='Ane'): fornavn 'Ane' -> 'Anne'\n"
      "slettet elev2 #2: elevnr=2, fornavn='Bo', efternavn='Dal'"}},
    {"an undone transaction makes none",
     [](data::Session& s) {
       // The lambda returns without commit, so the transaction ends uncommitted. The case expects
       // the delete undone and no audit row at all.
       data::Transaction tx(s);
       exec(s, "delete from elev2");
     },
     {}},
    {"a statement on its own makes its own",
     [](data::Session& s) { exec(s, "insert into elev2 (elevnr, efternavn) values (3, 'Ny')"); },
     {"skrevet|ny elev2 #3: elevnr=3, efternavn='Ny'"}},
    {"a failed statement inside a transaction that goes on leaves the record",
     [](data::Session& s) {
       data::Transaction tx(s);
       exec(s, "update elev2 set efternavn = 'X' where elevnr = 2");
       // The second value repeats elevnr 1, so the whole insert throws. Not even its first value
       // (4) may be recorded, while the update before it still commits and is audited.
       EXPECT_THROW(exec(s, "insert into elev2 (elevnr, efternavn) values (4, 'Fire'), (1, 'Dobbelt')"),
                    data::DbError);
       tx.commit();
     },
     {"skrevet|rettet elev2 #2 (elevnr=2, fornavn='Bo'): efternavn 'Dal' -> 'X'"}},
    {"a refusal outlives its undone transaction",
     [](data::Session& s) {
       data::Transaction tx(s);
       exec(s, "delete from elev2");
       // The refusal is recorded inside the transaction that is then left uncommitted. Only the
       // refusal remains, and the undone delete leaves nothing.
       s.recordAuditEvent("afvist", "AB", "ikke din klasse");
     },
     {"afvist|ikke din klasse"}},
    {"scratch tables are no change of the depot",
     [](data::Session& s) {
       data::Query src(s);
       src.setSql("select elevnr from elev2");
       src.open();
       // Copies the selected rows into the scratch table "rave". Writes to it are not changes of
       // the depot and leave no audit row.
       data::batchCopyToScratch(s, src, "rave.db");
       exec(s, "delete from rave");  // the scratch copy hides the shared table
     },
     {}},
    {"a code is named as changed, never shown",
     [](data::Session& s) {
       data::Table t(s, "lptabel.db");
       t.open();
       t.edit();
       // The key shows kode as *** and the change says only "kode ændret", never the old or new
       // code.
       t.setField("kode", "nyhemmelig");
       t.post();
     },
     {"skrevet|rettet lptabel #1 (laerer='AB', kode=***): kode ændret"}},
    {"an appended row stays the cursor's row after its record",
     [](data::Session& s) {
       data::Table t(s, "elev2.db");
       t.open();
       // The append and the later edit go through the same cursor. Both expected rows name #3,
       // which shows the edit hit the appended row.
       t.appendRecord({data::Value::integer(5)});
       t.edit();
       t.setField("efternavn", "Fem");
       t.post();
       data::Query q(s);
       q.setSql("select efternavn from elev2 where elevnr = 5");
       q.open();
       EXPECT_EQ(q.field("efternavn").asString(), "Fem");
     },
     {"skrevet|ny elev2 #3: elevnr=5", "skrevet|rettet elev2 #3 (elevnr=5, fornavn=NULL): efternavn NULL -> 'Fem'"}},
};

class AuditTrailTest : public ::testing::TestWithParam<data::Engine> {};

TEST_P(AuditTrailTest, OneRowPerWriteThatLands) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // The last argument picks the engine under test. The third passes true as TempDepot's third
    // constructor argument.
    TempDepot depot("audit_trail_test", kRows, true, GetParam());
    std::vector<std::string> rows;
    {
      data::Session s;
      s.setDatabaseName(depot.location());
      // Each audit row must carry these three values in laerer, adresse and sti, checked below.
      s.auditActor = {"AB", "127.0.0.1", "/test"};
      c.act(s);
      data::Query q(s);
      // Ordering by nr gives the rows in the order the writes landed, matching the order of the
      // expected list.
      q.setSql("select laerer, adresse, sti, handling, aendringer from webaudit order by nr");
      q.open();
      for (; !q.eof(); q.next()) {
        EXPECT_EQ(q.field("laerer").asString() + " " + q.field("adresse").asString() + " " + q.field("sti").asString(),
                  "AB 127.0.0.1 /test");
        rows.push_back(q.field("handling").asString() + "|" + q.field("aendringer").asString());
      }
    }
    std::vector<std::string> expected = c.rows;
    // PostgreSQL rows have no row number, so " #n" is dropped from each expected row. For example,
    // "rettet elev2 #1 (elevnr=1, ...)" becomes "rettet elev2 (elevnr=1, ...)".
    if (GetParam() == data::Engine::Postgres)
      for (std::string& row : expected) row = std::regex_replace(row, std::regex(" #[0-9]+"), "");
    EXPECT_EQ(rows, expected);
  }
}

// Every case runs once per engine in kEngines, with the test named by engineName.
INSTANTIATE_TEST_SUITE_P(Engines, AuditTrailTest, ::testing::ValuesIn(kEngines), engineName);

}  // namespace
