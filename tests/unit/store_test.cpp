// The store as the pages use it, on a real depot of each engine (a SQLite file, a
// database on the test run's PostgreSQL cluster): composed statements with request
// values, table cursors, field display texts, transactions, scratch tables.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <tuple>

#include "data/db.h"
#include "data/quote.h"
#include "temp_depot.h"

namespace {

class StoreTest : public ::testing::TestWithParam<data::Engine> {
 protected:
  void SetUp() override { session_.setDatabaseName(depot_.location()); }
  void TearDown() override { session_.close(); }

  static const char* const kRows;

  // Surnames matched by a statement composed as the pages compose it.
  std::string surnamesEqual(const std::string& requestValue) {
    data::Query q(session_);
    q.setSql("select efternavn from elev2 where efternavn = \"" + data::quoteSql(requestValue) + "\" order by elevnr");
    return joined(q);
  }
  std::string surnamesLike(const std::string& requestValue) {
    data::Query q(session_);
    q.setSql("select efternavn from elev2 where efternavn like \"%" + data::quoteLike(requestValue) +
             "%\" escape \"\\\" order by elevnr");
    return joined(q);
  }
  static std::string joined(data::Query& q) {
    q.open();
    std::string out;
    for (; !q.eof(); q.next()) out += q.field(size_t(0)).asString() + "|";
    return out;
  }

  TempDepot depot_{"store_test", kRows, true, GetParam()};
  data::Session session_;
};

const char* const StoreTest::kRows =
    "INSERT INTO elev2 (elevnr, fornavn, efternavn, klasse) VALUES"
    " (1, 'Ane', 'Berg', ',1a,'), (2, 'Bo', 'O''Hara', ',1y DA,'), (3, 'Cai', '100%', ',1y,'),"
    " (4, 'Dea', 'a\"b', ',2b,'), (5, 'Eva', 'x;--', ',2b,');"
    "INSERT INTO bog2 (bognummer, titel, forfatter, fag, antal, total, pris, ebog) VALUES"
    " (520850, 'Kemi', NULL, 'Kemi', 2, 10, 125.5, 0), (7, 'Æble', 'Øst', 'Dansk', 0, 1, 100, 1);"
    "INSERT INTO ud2 (elevnummer, bognummer, uddato) VALUES (1, 520850, '2026-04-30');";

TEST_P(StoreTest, RequestValuesAreMatchedAsTextOnly) {
  const std::pair<std::string, std::string> cases[] = {
      {"Berg", "Berg|"},
      {"O'Hara", "O'Hara|"},
      {"a\"b", "a\"b|"},
      {"x;--", "x;--|"},
      {"\" or \"1\"=\"1", ""},
      {"' or '1'='1", ""},
      {"Berg\" or elevnr>0 --", ""},
      {"\"; delete from elev2; --", ""},
      {std::string("Berg\0x", 6), ""},
      {"%", ""},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(surnamesEqual(value), want) << value;
  data::Query count(session_);
  count.setSql("select count(*) as n from elev2");
  count.open();
  EXPECT_EQ(count.field("n").asInteger(), 5);  // nothing was deleted
}

TEST_P(StoreTest, LikeValuesKeepWildcardsLiteral) {
  EXPECT_EQ(surnamesLike("%"), "100%|");
  EXPECT_EQ(surnamesLike("_"), "");
  EXPECT_EQ(surnamesLike("er"), "Berg|");
  EXPECT_EQ(surnamesLike("\"b"), "a\"b|");
}

// A name in any letter case (data::upperEquals) finds exactly the rows upper() finds,
// through the index where the value is plain ASCII.
TEST_P(StoreTest, NamesInAnyLetterCaseFindWhatUpperFinds) {
  depot_.exec("INSERT INTO elev2 (elevnr, bruger) VALUES (10, 'boOR02'), (11, 'BOOR02'), (12, 'ørn'), (13, 'ØRN'),"
              " (14, NULL), (15, ''), (16, 'boor02 '), (17, 'b_or02'), (18, 'ÅBO')");
  const std::pair<std::string, std::string> cases[] = {
      {"BOOR02", "10|11|"}, {"boor02", ""},  {"ØRN", "12|13|"}, {"ørn", ""},         {"BOOR02 ", "16|"},
      {"B_OR02", "17|"},    {"B%", ""},      {"ÅBO", "18|"},    {"\" or 1=1 --", ""}, {"", "1|2|3|4|5|14|15|"},
  };
  auto numbers = [&](const std::string& condition) {
    data::Query q(session_);
    q.setSql("select elevnr from elev2 where " + condition + " order by elevnr");
    return joined(q);
  };
  for (const auto& [value, want] : cases) {
    EXPECT_EQ(numbers(data::upperEquals("bruger", value)), want) << value;
    EXPECT_EQ(numbers("upper(bruger) = \"" + data::quoteSql(value) + "\""), want) << value;
  }
}

TEST_P(StoreTest, FieldDisplayTexts) {
  data::Query q(session_);
  q.setSql("select b.bognummer, b.titel, b.forfatter, b.pris, b.ebog, u.uddato, \"B0\"+cast(b.bognummer as char(6)) as kode "
           "from bog2 b left outer join ud2 u on u.bognummer = b.bognummer order by b.bognummer desc");
  q.open();
  ASSERT_EQ(q.recordCount(), 2u);
  EXPECT_EQ(q.field("bognummer").asString(), "520850");
  EXPECT_EQ(q.field("forfatter").asString(), "");
  EXPECT_EQ(q.field("forfatter").asInteger(), 0);
  EXPECT_EQ(q.field("pris").asString(), "125.5");
  EXPECT_EQ(q.field("ebog").asString(), "False");
  EXPECT_EQ(q.field("uddato").asString(), "30-04-2026");
  EXPECT_EQ(q.field("kode").asString(), "B0520850");
  EXPECT_EQ(q.field("KODE").asString(), "B0520850");  // field names ignore letter case
  q.next();
  EXPECT_EQ(q.field("ebog").asString(), "True");
  EXPECT_EQ(q.field("uddato").asString(), "");
  EXPECT_THROW(q.field("nope"), data::DbError);
}

// A list read forward (each row into the same values) shows what the kept list shows, in
// the same order, and each field's text is the same whichever way a page takes it.
TEST_P(StoreTest, AListReadForwardShowsWhatAKeptListShows) {
  const std::string sql =
      "select b.bognummer, b.titel, b.forfatter, b.pris, b.ebog, u.uddato from bog2 b "
      "left outer join ud2 u on u.bognummer = b.bognummer where b.titel like :pattern order by b.bognummer";
  auto rows = [&](bool forward, const std::string& pattern) {
    data::Query q(session_);
    q.setSql(sql);
    q.setParam("pattern", pattern);
    forward ? q.openForward() : q.open();
    std::string out, scratch;
    for (q.first(); !q.eof(); q.next())
      for (size_t i = 0; i < q.fieldCount(); ++i) {
        const data::Field f = q.field(i);
        std::string appended;
        f.appendString(appended);
        EXPECT_EQ(appended, f.asString());
        EXPECT_EQ(std::string(f.display(scratch)), f.asString());
        out += appended + "|";
      }
    EXPECT_TRUE(q.field(size_t(0)).isNull());  // past the last row
    return out;
  };
  for (const char* pattern : {"%", "K%", "nothing%"}) {
    // Twice each way: a statement read forward goes back to the session for the next use.
    for (int round = 0; round < 2; ++round) EXPECT_EQ(rows(true, pattern), rows(false, pattern)) << pattern;
  }
  EXPECT_EQ(rows(true, "%"), "7|Æble|Øst|100|True||520850|Kemi||125.5|False|30-04-2026|");

  // Forward reading goes one way only; what needs the whole list is open()'s.
  data::Query q(session_);
  q.setSql(sql);
  q.setParam("pattern", "%");
  q.openForward();
  EXPECT_THROW(q.recordCount(), data::DbError);
  EXPECT_THROW(q.moveBy(1), data::DbError);
  q.next();
  EXPECT_THROW(q.first(), data::DbError);
  EXPECT_EQ(q.field("titel").asString(), "Kemi");
}

TEST_P(StoreTest, TableCursorLocateEditAppendDelete) {
  data::Table t(session_, "Bog2.DB");
  t.open();
  EXPECT_TRUE(t.locate("fag;titel", {"dansk", "æble"}, true));
  EXPECT_EQ(t.field("bognummer").asInteger(), 7);
  EXPECT_FALSE(t.locate("fag;titel", {"dansk", "æble"}, false));
  ASSERT_TRUE(t.locate("bognummer", {"520850"}));
  t.edit();
  t.setField("antal", "3");
  t.post();
  t.append();
  t.setField("bognummer", "9");
  t.setField("titel", "Ny");
  t.setField("ebog", "True");
  t.post();
  EXPECT_THROW(t.setField("antal", "x"), data::DbError);  // not in edit mode
  t.edit();
  EXPECT_THROW(t.setField("antal", "tre"), data::DbError);
  t.cancel();

  data::Query q(session_);
  q.setSql("select bognummer, antal, ebog from bog2 order by bognummer");
  q.open();
  std::string rows;
  for (; !q.eof(); q.next()) rows += q.field("bognummer").asString() + ":" + q.field("antal").asString() + ":" + q.field("ebog").asString() + " ";
  EXPECT_EQ(rows, "7:0:True 9::True 520850:3:False ");

  data::Table ud(session_, "ud2.db");
  ud.open();
  ud.appendRecord({data::Value::integer(2), data::Value::integer(7), {}, {}, data::Value::text("AB"), {},
                   data::Value::text("01-05-2026")});
  ASSERT_TRUE(ud.locate("elevnummer;bognummer", {"2", "7"}));
  EXPECT_EQ(ud.field("uddato").asString(), "01-05-2026");
  EXPECT_EQ(ud.field(4).asString(), "AB");
  ud.deleteRecord();
  EXPECT_FALSE(ud.locate("elevnummer", {"2"}));
}

TEST_P(StoreTest, TransactionRollsBackUnlessCommitted) {
  {
    data::Transaction tx(session_);
    data::Query q(session_);
    q.setSql("delete from ud2");
    q.execSql();
  }
  data::Query q(session_);
  q.setSql("select count(*) as n from ud2");
  q.open();
  EXPECT_EQ(q.field("n").asInteger(), 1);
}

TEST_P(StoreTest, ScratchCopyIsPrivateToTheConnection) {
  data::Query src(session_);
  src.setSql("select elevnr, efternavn from elev2 where klasse like \"%,2b,%\"");
  src.open();
  data::batchCopyToScratch(session_, src, "rave.db");
  data::Query q(session_);
  q.setSql("select count(*) as n from rave");
  q.open();
  EXPECT_EQ(q.field("n").asInteger(), 2);
  data::Session other;
  other.setDatabaseName(depot_.location());
  data::Query o(other);
  o.setSql("select count(*) as n from rave");
  o.open();
  EXPECT_EQ(o.field("n").asInteger(), 0);  // the shared table stays empty
}

// The next order number is read and used inside one Transaction: with several requests
// writing at once, each number is taken once (the transaction is the depot's only writer
// until it ends, on either engine).
TEST_P(StoreTest, NextNumberInsideATransactionHoldsWithManyWriters) {
  constexpr int kWriters = 4, kOrders = 5;
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      data::Session s;
      s.setDatabaseName(depot_.location());
      for (int i = 0; i < kOrders; ++i) {
        try {
          data::Transaction tx(s);
          data::Query next(s);
          next.setSql("select max(resnr) as n from webbestil");
          next.open();
          const int64_t number = next.field("n").asInteger() + 1;
          std::this_thread::sleep_for(std::chrono::milliseconds(2));  // another writer's turn, were it allowed
          data::Query add(s);
          add.setSql("insert into webbestil (resnr, laerer, holdnavn) values (:nr, \"W" + std::to_string(w) +
                     "\", \"1a\")");
          add.setParam("nr", number);
          add.execSql();
          tx.commit();
        } catch (const data::DbError&) {
          ++failures;
        }
      }
    });
  for (std::thread& t : writers) t.join();
  EXPECT_EQ(failures, 0);
  data::Query q(session_);
  q.setSql("select count(*) as n, count(distinct resnr) as d, max(resnr) as m from webbestil");
  q.open();
  EXPECT_EQ(q.field("n").asInteger(), kWriters * kOrders);
  EXPECT_EQ(q.field("d").asInteger(), kWriters * kOrders);
  EXPECT_EQ(q.field("m").asInteger(), kWriters * kOrders);
}

// A failing statement inside a transaction is undone alone: the transaction goes on and
// what it wrote before and after lands (PostgreSQL would otherwise end the transaction).
TEST_P(StoreTest, AFailedStatementLeavesItsTransactionUsable) {
  {
    data::Transaction tx(session_);
    data::Query q(session_);
    q.setSql("update bog2 set antal = 5 where bognummer = 7");
    q.execSql();
    q.setSql("select nosuchcolumn from bog2");
    EXPECT_THROW(q.open(), data::DbError);
    q.setSql("update bog2 set total = 9 where bognummer = 7");
    q.execSql();
    tx.commit();
  }
  data::Query q(session_);
  q.setSql("select antal, total from bog2 where bognummer = 7");
  q.open();
  EXPECT_EQ(q.field("antal").asString() + "/" + q.field("total").asString(), "5/9");
}

// The table cursor walks every row once, also when it updates the rows it walks (on
// PostgreSQL an update gives the row a new place).
TEST_P(StoreTest, TableCursorWalkThatUpdatesVisitsEachRowOnce) {
  data::Table t(session_, "elev2.db");
  t.open();
  int visited = 0;
  for (t.first(); !t.eof() && visited < 20; t.next()) {
    t.edit();
    t.setField("tid", std::to_string(++visited));
    t.post();
  }
  EXPECT_EQ(visited, 5);
  data::Query q(session_);
  q.setSql("select count(*) as n from elev2 where tid is null");
  q.open();
  EXPECT_EQ(q.field("n").asInteger(), 0);
}

// A statement kept from an earlier run still runs after another connection added a column
// to its table, and then reads the new column too.
TEST_P(StoreTest, AKeptStatementRunsAfterAnotherRequestAltersItsTable) {
  auto columns = [&] {
    data::Query q(session_);
    q.setSql("select * from ud2");
    q.open();
    return q.fieldCount();
  };
  const size_t before = columns();
  {
    data::Session other;
    other.setDatabaseName(depot_.location());
    data::Query alter(other);
    alter.setSql("ALTER TABLE \"ud2.db\" ADD \"ud2.db\".\"Noter\" CHAR(10)");
    alter.execSql();
  }
  data::Transaction tx(session_);  // also inside a transaction, which goes on
  EXPECT_EQ(columns(), before + 1);
  tx.commit();
}

// The dialect's "+" and casts to numbers give the same values on both engines: a sum of
// numbers is a number (compared and ordered as one), a parameter adds as what it was bound
// as, a cast reads text by the number it starts with and cuts a fraction towards zero.
TEST_P(StoreTest, SumsAndCastsGiveTheSameValuesOnBothEngines) {
  struct Case {
    std::string sql;
    data::Value param;  // bound to :p when the statement has it
    std::string want;   // the rows' first field, each followed by "|"
  };
  using data::Value;
  const Case cases[] = {
      {"select titel from bog2 where bognummer + 1 > 10 order by bognummer", Value::null(), "Kemi|"},
      {"select titel from bog2 order by bognummer + 0", Value::null(), "Æble|Kemi|"},
      {"select titel from bog2 order by bognummer + 0.5", Value::null(), "Æble|Kemi|"},
      {"select :p + 1 as v from bog2 where bognummer = 7", Value::integer(6), "7|"},
      {"select :p + 1 as v from bog2 where bognummer = 7", Value::text("6"), "61|"},
      {"select bognummer + :p as v from bog2 where bognummer = 7", Value::text("x"), "7x|"},
      {"select titel + :p + 1 as v from bog2 where bognummer = 7", Value::integer(2), "Æble21|"},
      {"select cast(pris as integer) as v from bog2 order by bognummer", Value::null(), "100|125|"},
      {"select cast(-pris as integer) as v from bog2 where bognummer = 520850", Value::null(), "-125|"},
      {"select cast(titel as integer) as v from bog2 where bognummer = 7", Value::null(), "0|"},
  };
  for (const Case& c : cases) {
    data::Query q(session_);
    q.setSql(c.sql);
    if (q.hasParam("p")) {
      if (c.param.kind == Value::Kind::Integer)
        q.setParam("p", int64_t(c.param.i));
      else
        q.setParam("p", c.param.s);
    }
    std::string got;
    try {
      got = joined(q);
    } catch (const data::DbError& e) {
      got = std::string("error: ") + e.what();
    }
    EXPECT_EQ(got, c.want) << c.sql;
  }
  // Text read as SQLite reads it for a cast: the number it starts with, else 0; an
  // integer past the range is held at its end.
  const std::tuple<std::string, std::string, std::string> casts[] = {
      {"12abc", "12", "12"},  {"abc", "0", "0"},       {" -7.9x", "-7", "-7.9"}, {"1e3", "1", "1000"},
      {"+5", "5", "5"},       {"99999999999999999999", "9223372036854775807", "1e+20"},
  };
  for (const auto& [text, integer, real] : casts) {
    data::Query q(session_);
    q.setSql("select cast(:p as integer) as i, cast(:p as float) as r from bog2 where bognummer = 7");
    q.setParamAt(0, text);
    q.setParamAt(1, text);
    EXPECT_NO_THROW(q.open()) << text;
    if (q.isEmpty()) continue;
    EXPECT_EQ(q.field("i").asString() + " " + q.field("r").asString(), integer + " " + real) << text;
  }
}

// A value that is no number, stored into a number column: SQLite keeps the text; a
// PostgreSQL column holds only numbers, so the write fails and nothing of it is stored
// (never a blank in the value's place). A number given as text is stored as the number.
TEST_P(StoreTest, TextThatIsNoNumberIsNeverStoredAsABlank) {
  auto write = [&](const std::string& sql, const std::string& value) {
    data::Query q(session_);
    q.setSql(sql);
    q.setParam("v", value);
    q.execSql();
  };
  write("update bog2 set antal = :v where bognummer = 7", "12");
  write("insert into ud2 (elevnummer, bognummer, uddato) values (2, :v, \"2026-05-01\")", "520850");
  const std::string insertText = "insert into ud2 (elevnummer, bognummer) values (3, :v)";
  const std::string updateText = "update bog2 set total = :v where bognummer = 7";
  if (GetParam() == data::Engine::Postgres) {
    EXPECT_THROW(write(insertText, "abc"), data::DbError);
    EXPECT_THROW(write(updateText, "1 x"), data::DbError);
  } else {
    write(insertText, "abc");
    write(updateText, "1 x");
  }
  data::Query q(session_);
  q.setSql("select count(*) as n from ud2 where elevnummer = 3 and bognummer is null");
  q.open();
  EXPECT_EQ(q.field("n").asInteger(), 0);
  q.setSql("select antal, total from bog2 where bognummer = 7");
  q.open();
  EXPECT_EQ(q.field("antal").asString(), "12");
  EXPECT_EQ(q.field("total").asString(), GetParam() == data::Engine::Postgres ? "1" : "1 x");
  q.setSql("select count(*) as n from ud2 where elevnummer = 2 and bognummer = 520850");
  q.open();
  EXPECT_EQ(q.field("n").asInteger(), 1);
}

INSTANTIATE_TEST_SUITE_P(Engines, StoreTest, ::testing::ValuesIn(kEngines), engineName);

// Names compared without regard to letter case are equal exactly when their upper-cased
// texts are, Danish letters and bytes that are no letter included.
TEST(EqualsIgnoreCaseTest, AgreesWithUpperCasing) {
  const std::pair<std::string, std::string> cases[] = {
      {"bognummer", "BOGNUMMER"}, {"udlånte", "UDLÅNTE"}, {"Ærø", "æRØ"},   {"udlånte", "udlante"},
      {"a", "b"},                 {"", ""},               {"÷", "×"},       {"\xC3", "\xC3"},
      {"\xC3\xA5", "\xC3\x85"},   {"x\xC3", "X\xC3"},     {"\xC3\xC3" "a", "\xC3\xC3" "A"}, {"\xA5", "\x85"},
      {"ab", "abc"},
  };
  for (const auto& [a, b] : cases)
    EXPECT_EQ(data::equalsIgnoreCase(a, b), data::upperDanish(a) == data::upperDanish(b)) << a << " / " << b;
}

TEST(ValueForColumnTest, ConvertsTextByColumnKind) {
  using data::FieldKind;
  EXPECT_EQ(data::valueForColumn(FieldKind::Date, "01-05-2026").s, "2026-05-01");
  EXPECT_EQ(data::valueForColumn(FieldKind::Date, "2026-05-01").s, "2026-05-01");
  EXPECT_EQ(data::valueForColumn(FieldKind::Boolean, "True").i, 1);
  EXPECT_EQ(data::valueForColumn(FieldKind::Integer, "42").i, 42);
  EXPECT_EQ(data::valueForColumn(FieldKind::Float, "12,5").d, 12.5);
  EXPECT_TRUE(data::valueForColumn(FieldKind::Text, "").isNull());
  EXPECT_THROW(data::valueForColumn(FieldKind::Integer, "4x"), data::DbError);
  EXPECT_THROW(data::valueForColumn(FieldKind::Date, "31-xx-2026"), data::DbError);
}

// The columns of a table as the cursors and the translator see them: names and declared
// types as SQLite's table_info gives them, for odd names and types, scratch tables and
// views; a cursor opened after its table was made anew sees the new columns, and one on a
// table that is not there says so.
TEST(StoreColumnsTest, ColumnsAreTheOnesTheTableDeclares) {
  TempDepotSession store("store_columns_test",
                         "CREATE TABLE \"odd \"\"name\"\"\" (a VARCHAR(20), \"b c\", d DATE, e BOOLEAN);"
                         "CREATE TABLE plain (nr INTEGER, navn TEXT);"
                         "CREATE VIEW udsnit AS SELECT nr, navn || '!' AS udraab FROM plain;"
                         "INSERT INTO plain VALUES (1, 'et');",
                         false);
  data::Session& session = store.session;
  sqlite3* db = session.connection();
  ASSERT_EQ(sqlite3_exec(db, "CREATE TEMP TABLE kladde (x REAL, y)", nullptr, nullptr, nullptr), SQLITE_OK);
  auto byPragma = [&](const std::string& table) {
    std::string out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT name, type FROM pragma_table_info(?1, 'main') UNION ALL "
                       "SELECT name, type FROM pragma_table_info(?1, 'temp')",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, table.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW)
      out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + ":" +
             reinterpret_cast<const char*>(sqlite3_column_text(st, 1)) + " ";
    sqlite3_finalize(st);
    return out;
  };
  auto byStore = [&](const std::string& table) {
    std::string out;
    for (const data::Connection::ColumnInfo& c : session.store().columnsOf(table)) out += c.name + ":" + c.type + " ";
    return out;
  };
  for (const char* table : {"odd \"name\"", "PLAIN", "kladde", "udsnit", "ingen"}) {
    EXPECT_EQ(byStore(table), byPragma(table)) << table;
  }
  EXPECT_EQ(byStore("odd \"name\""), "a:VARCHAR(20) b c: d:DATE e:BOOLEAN ");
  EXPECT_EQ(byStore("ingen"), "");

  data::Table plain(session, "plain.db");
  plain.open();
  EXPECT_EQ(plain.fieldCount(), 2u);
  EXPECT_EQ(plain.field("navn").asString(), "et");
  plain.close();
  ASSERT_EQ(sqlite3_exec(db, "DROP TABLE plain; CREATE TABLE plain (navn TEXT, nr INTEGER, ny DATE);"
                             "INSERT INTO plain VALUES ('to', 2, '2026-05-01');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  plain.open();
  ASSERT_EQ(plain.fieldCount(), 3u);
  EXPECT_EQ(plain.fieldName(0), "navn");
  EXPECT_EQ(plain.field("ny").asString(), "01-05-2026");
  EXPECT_EQ(plain.field("nr").asInteger(), 2);

  data::Table missing(session, "ingen.db");
  try {
    missing.open();
    ADD_FAILURE() << "a table that is not there opened";
  } catch (const data::DbError& e) {
    EXPECT_EQ(std::string(e.what()), "Tabellen ingen findes ikke");
  }
}

}  // namespace

// Every request opens the depot afresh and replays whatever the write-ahead log holds, so
// a page's commit leaves the log empty; a reader still on the older state keeps it, and
// the next commit after that reader empties it. No row is lost on the way.
TEST(DepotLogTest, ACommitEmptiesTheLogUnlessAReaderStillNeedsIt) {
  TempDepot depot("depot_log", "", false);
  depot.exec("PRAGMA journal_mode=WAL; CREATE TABLE t (x INTEGER)");
  const std::string file = (depot.dir() / "depot.sqlite").string();
  const auto logSize = [&] { return std::filesystem::file_size(file + "-wal"); };
  auto page = data::openSqliteFile(file, false);

  page->exec("INSERT INTO t VALUES (1)");
  EXPECT_EQ(logSize(), 0u);

  sqlite3* reader = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &reader), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM t", nullptr, nullptr, nullptr), SQLITE_OK);
  page->exec("INSERT INTO t VALUES (2)");
  EXPECT_GT(logSize(), 0u) << "the reader's state must stay readable";
  ASSERT_EQ(sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);

  page->exec("INSERT INTO t VALUES (3)");
  EXPECT_EQ(logSize(), 0u);
  page.reset();
  sqlite3_stmt* count = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT group_concat(x) FROM t", -1, &count, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(count, 0)), "1,2,3");
  sqlite3_finalize(count);
  sqlite3_close(reader);
}
