// The SQL dialect translator and the SQL functions it relies on: the hard rewrites as
// {legacy, SQLite} pairs, then a few runs on an in-memory depot for what only rows show.
#include "data/dialect.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "data/db.h"
#include "data/error.h"
#include "data/sql_functions.h"

namespace {

using data::translateSql;

// Case pairs a legacy statement with the exact text the translator must give for it; the in-memory
// tests below reuse the same pair for an expression and the text of its first result column.
struct Case {
  const char* legacy;
  const char* sqlite;
};

// Runs each legacy statement through translateSql, using the overload that takes a catalog only
// when one is passed, and compares the translated text exactly, so spacing, keyword case and
// quoting all count. A DbError becomes a failure that carries its message, and the loop goes on
// with the next case.
void expectTranslations(const std::vector<Case>& cases, const data::Catalog* catalog = nullptr) {
  for (const Case& c : cases) {
    // The trace attaches the legacy text to every failure raised in this iteration, the DbError
    // branch included, so a failing case can be told from its neighbours.
    SCOPED_TRACE(c.legacy);
    try {
      std::string out = catalog ? translateSql(c.legacy, *catalog).sql : translateSql(c.legacy).sql;
      EXPECT_EQ(out, c.sqlite);
    } catch (const data::DbError& e) {
      // Catching here rather than letting the exception leave the test keeps one rejected case
      // from hiding the results of the cases after it.
      ADD_FAILURE() << "DbError: " << e.what();
    }
  }
}

// The cases are one line each, as they read best.
// clang-format off
TEST(DialectTest, QuotedStringsAreLiteralsUnlessTheyNameATableOrColumn) {
  // Double-quoted strings become single-quoted SQLite literals with the inner quotes adjusted:
  // "O""Brien" becomes 'O"Brien' and "d'Ann" becomes 'd''Ann'. A double-quoted name after a dot
  // stays an identifier, and a quoted table name loses its ".db" suffix.
  expectTranslations({
      {R"(select * from elev2 where efternavn="O""Brien" or fornavn="d'Ann")",
       R"(SELECT * FROM elev2 WHERE efternavn = 'O"Brien' OR fornavn = 'd''Ann')"},
      {"select * from elev2 where klasse like '%,1a,%'",
       "SELECT * FROM elev2 WHERE klasse LIKE '%,1a,%'"},
      {R"(select efternavn+', '+fornavn as navn, adresse, elev2."postnr og by" from elev2)",
       R"(SELECT wm_add(efternavn, ', ', fornavn) AS navn, adresse, elev2."postnr og by" FROM elev2)"},
      {R"(SELECT DISTINCT D.Holdnavn, d1."Lærer" FROM "holdmidl.DB" D, "holdfremtid.db" d1 WHERE (D.Bognummer = 7) AND (d1.Holdnavn = D.Holdnavn))",
       R"(SELECT DISTINCT D.Holdnavn, d1."lærer" FROM holdmidl D, holdfremtid d1 WHERE (D.Bognummer = 7) AND (d1.Holdnavn = D.Holdnavn))"},
      {R"(select "webbestil_elev.db"."Slutdato" from "webbestil_elev.db")",
       "SELECT webbestil_elev.Slutdato FROM webbestil_elev"},
      {R"(select distinct hold from holdfuld where ",1a,2b," like "%," + hold +",%")",
       "SELECT DISTINCT hold FROM holdfuld WHERE ',1a,2b,' LIKE wm_add('%,', hold, ',%')"},
      {R"(select distinct elev2.elevnr, "   " as  harbog from elev2)",
       "SELECT DISTINCT elev2.elevnr, '   ' AS harbog FROM elev2"},
      // A string that only looks like a table name stays a string.
      {R"(select * from elev2 where bruger="elev2.db")",
       "SELECT * FROM elev2 WHERE bruger = 'elev2.db'"},
  });
}

// Suffixes are dropped whatever their case, and table names are lower-cased ("Bog2.DB" becomes
// bog2). The three-part elev2.db.elevnr becomes elev2.elevnr. ALTER TABLE ... ADD gains COLUMN,
// the new column loses its table qualifier, and the CR LF between the clauses is gone from the
// output.
TEST(DialectTest, TableNamesLoseTheirFileSuffix) {
  expectTranslations({
      {"SELECT DISTINCT d1.efternavn, d2.Titel FROM ud2.db d, elev2.db d1, bog2.db d2 WHERE (d.RFID = \"E004010123456789\")",
       "SELECT DISTINCT d1.efternavn, d2.Titel FROM ud2 d, elev2 d1, bog2 d2 WHERE (d.RFID = 'E004010123456789')"},
      {"SELECT b.titel FROM Bog2.DB b", "SELECT b.titel FROM bog2 b"},
      {"select hold2win.fag from Hold2win", "SELECT hold2win.fag FROM hold2win"},
      {"select elev2.db.elevnr from elev2.db", "SELECT elev2.elevnr FROM elev2"},
      {"select count(*) from lptabel.db", "SELECT count(*) FROM lptabel"},
      {"ALTER TABLE \"webbestil_elev.db\" \r\n ADD \"webbestil_elev.db\".\"Slutdato\" CHAR(10)",
       "ALTER TABLE webbestil_elev ADD COLUMN Slutdato CHAR(10)"},
  });
}

// A name with a Danish letter is lower-cased and double-quoted ("LÆRER" becomes "lærer"). In the
// first case the bare Lærer is also qualified as hold2win."lærer", the table the same statement
// already names that column with. An alias such as udlånte is quoted wherever it is used, and a
// keyword used as a column (key) is quoted as well.
TEST(DialectTest, NamesWithDanishLettersOrBlanksAreQuoted) {
  expectTranslations({
      {"select hold2win.lærer,hold2win.fag from bog2,hold2win where Lærer=\"AB\" order by lærer",
       R"(SELECT hold2win."lærer", hold2win.fag FROM bog2, hold2win WHERE hold2win."lærer" = 'AB' ORDER BY hold2win."lærer")"},
      {"select LÆRER from holdfuld", R"(SELECT "lærer" FROM holdfuld)"},
      {"select b.antal as udlånte from bog2 b order by udlånte desc",
       R"(SELECT b.antal AS "udlånte" FROM bog2 b ORDER BY "udlånte" DESC)"},
      {"select key, status from t", R"(SELECT "key", status FROM t)"},
  });
}

// "+" becomes wm_add but keeps the precedence of addition: a+b*c-d gives wm_add(a, b * c) - d, so
// only the run of "+" operands goes into the call and "-" stays native. Neighbouring "+" fold into
// one call with several arguments. Casts to char or varchar become wm_char, with the length when
// one is given, float becomes REAL, and "||" becomes wm_cat.
TEST(DialectTest, PlusAddsOrConcatenatesWithItsPrecedence) {
  expectTranslations({
      {"select a+b*c-d from t", "SELECT wm_add(a, b * c) - d FROM t"},
      {"select (a+b)*c, a-(b-c), a-b-c, -x from t",
       "SELECT (wm_add(a, b)) * c, a - (b - c), a - b - c, -x FROM t"},
      {R"(select * from t where ","+upper(lærer)+"," like "%,"+upper(:laerer)+",%")",
       R"(SELECT * FROM t WHERE wm_add(',', upper("lærer"), ',') LIKE wm_add('%,', upper(?), ',%'))"},
      {R"(select * from bog2 where upper("B0"+cast(bognummer as char(6))+" "+fag) like "%B0520850%")",
       "SELECT * FROM bog2 WHERE upper(wm_add('B0', wm_char(bognummer, 6), ' ', fag)) LIKE '%B0520850%'"},
      {"select Cast(h.bognummer as char(6))+','+h.holdnavn as  annuler from holdmidl h",
       "SELECT wm_add(wm_char(h.bognummer, 6), ',', h.holdnavn) AS annuler FROM holdmidl h"},
      {"select cast(elevnr as integer), cast(pris as float), cast(x as varchar) from t",
       "SELECT CAST(elevnr AS INTEGER), CAST(pris AS REAL), wm_char(x) FROM t"},
      {"select a || b from t", "SELECT wm_cat(a, b) FROM t"},
      {"select * from t where titel like \"%50\\%%\" escape \"\\\"",
       "SELECT * FROM t WHERE titel LIKE '%50\\%%' ESCAPE '\\'"},
      {"select * from t where a = 1 or b = 2 and not c = 3",
       "SELECT * FROM t WHERE a = 1 OR b = 2 AND NOT coalesce(c = 3, 0)"},
  });
}

// NOT over a test becomes NOT coalesce(test, 0), so a test that is NULL counts as false and its
// negation as true. "<>" and "!=" become IS NOT, which treats NULL as a value. A comparison with
// the empty literal wraps the other side in coalesce(..., ''), so NULL equals "". NOT x IS NULL
// and a plain IN are left as they are, and True and False become 1 and 0.
TEST(DialectTest, BlankCountsAsEmptyTextAndNegationsHoldForIt) {
  expectTranslations({
      {"select * from reservation where not redigeret=\"SL\" and bognummer= 7",
       "SELECT * FROM reservation WHERE NOT coalesce(redigeret = 'SL', 0) AND bognummer = 7"},
      {"select telefon from elev2 where elev2.klasse like \",%\" and elev2.klasse not like \",Lærer%\" ",
       "SELECT telefon FROM elev2 WHERE elev2.klasse LIKE ',%' AND NOT coalesce(elev2.klasse LIKE ',Lærer%', 0)"},
      {"select * from b where b.titel <> :kode and \"-1\"<> :nr and x != 3",
       "SELECT * FROM b WHERE b.titel IS NOT ? AND '-1' IS NOT ? AND x IS NOT 3"},
      {"select * from t where (x is null and :hold <>\"\") or \"\" = y or z = ''",
       "SELECT * FROM t WHERE (x IS NULL AND coalesce(?, '') <> '') OR '' = coalesce(y, '') OR coalesce(z, '') = ''"},
      {"select * from t where not (a=1 or b=2) and not x is null and not hjemkaldt",
       "SELECT * FROM t WHERE NOT coalesce(a = 1 OR b = 2, 0) AND NOT x IS NULL AND NOT coalesce(hjemkaldt, 0)"},
      {"select * from t where x not in (1, 2) and y not between 1 and 5 and z in (3)",
       "SELECT * FROM t WHERE NOT coalesce(x IN (1, 2), 0) AND NOT coalesce(y BETWEEN 1 AND 5, 0) AND z IN (3)"},
      {"select * from webbestil where Udlever=True and laerer=\"AB\" or Udlever = false",
       "SELECT * FROM webbestil WHERE Udlever = 1 AND laerer = 'AB' OR Udlever = 0"},
  });
}

// LEFT OUTER JOIN becomes LEFT JOIN and INNER JOIN becomes JOIN. COUNT is written in lower case,
// and a trailing semicolon, line comments, block comments and ASC are dropped. Once a table has an
// alias (elev2 e), a column that the statement qualifies with the table's own name is requalified
// with the alias.
TEST(DialectTest, JoinsGroupingAndSubqueries) {
  expectTranslations({
      {"select bog2.bognummer,bog2.titel,count(ud2.elevnummer) as ialt_udlånt, bog2.total "
       "from bog2 left outer join ud2 on bog2.bognummer=ud2.bognummer "
       "where upper(bog2.titel) like upper(\"%mat%\") group by bog2.bognummer,bog2.titel,bog2.total ",
       R"(SELECT bog2.bognummer, bog2.titel, count(ud2.elevnummer) AS "ialt_udlånt", bog2.total FROM bog2 LEFT JOIN ud2 ON bog2.bognummer = ud2.bognummer WHERE upper(bog2.titel) LIKE upper('%mat%') GROUP BY bog2.bognummer, bog2.titel, bog2.total)"},
      {"SELECT COUNT(DISTINCT Elevnummer) AS udlaan FROM \"ud2.db\" WHERE (Bognummer = 5) AND (Afleveres IS NOT NULL)",
       "SELECT count(DISTINCT Elevnummer) AS udlaan FROM ud2 WHERE (Bognummer = 5) AND (Afleveres IS NOT NULL)"},
      {"SELECT b.bognummer, sum(h.antal) as bestilte FROM holdmidl m ,bog2.DB b left outer join holdfremtid h "
       "on (b.bognummer=m.bognummer and m.holdnavn=h.holdnavn) group by b.bognummer having sum(h.antal) > 2",
       "SELECT b.bognummer, sum(h.antal) AS bestilte FROM holdmidl m, bog2 b LEFT JOIN holdfremtid h "
       "ON (b.bognummer = m.bognummer AND m.holdnavn = h.holdnavn) GROUP BY b.bognummer HAVING sum(h.antal) > 2"},
      // A table that has an alias is named by it (the student-name expression says elev2).
      {"select w.*, elev2.fornavn+\" \"+elev2.efternavn +\" \"+e.stamklasse as navn from webbestil_elev w, elev2 e "
       "where e.elevnr=w.elevnummer",
       "SELECT w.*, wm_add(e.fornavn, ' ', e.efternavn, ' ', e.stamklasse) AS navn "
       "FROM webbestil_elev w, elev2 e WHERE e.elevnr = w.elevnummer"},
      {"select * from bog2 where bognummer in (select bognummer from ud2 where elevnummer = :e) "
       "and exists (select * from eannumre where eannumre.bognummer = bog2.bognummer)",
       "SELECT * FROM bog2 WHERE bognummer IN (SELECT bognummer FROM ud2 WHERE elevnummer = ?) "
       "AND EXISTS (SELECT * FROM eannumre WHERE eannumre.bognummer = bog2.bognummer)"},
      {"select n from (select navn as n from fag2) x order by 1 asc",
       "SELECT n FROM (SELECT navn AS n FROM fag2) x ORDER BY 1"},
      {"select 1 -- a note\n from x; ", "SELECT 1 FROM x"},
      {"select /* hint */ a.x from a inner join b on a.x = b.x cross join c",
       "SELECT a.x FROM a JOIN b ON a.x = b.x CROSS JOIN c"},
  });
}

// In writes, a dd-mm-yyyy string in VALUES or SET becomes ISO ("05-06-2026" becomes '2026-06-05'),
// and a SET target loses its table qualifier (hold2win.status becomes status). INSERT ... SELECT
// passes through with only the usual rewrites.
TEST(DialectTest, WritesAndTheAlterThePagesUse) {
  expectTranslations({
      {"insert into \"webbestil_elev.db\" (laerer, hold, Slutdato) values (\"AB\", \"EnkeltUd\", \"01-06-2027\")",
       "INSERT INTO webbestil_elev (laerer, hold, Slutdato) VALUES ('AB', 'EnkeltUd', '2027-06-01')"},
      {"update hold2win set hold2win.status=\"AL\", aendret=\"05-06-2026\" where holdnr=\"2b\" and bognummer=520850",
       "UPDATE hold2win SET status = 'AL', aendret = '2026-06-05' WHERE holdnr = '2b' AND bognummer = 520850"},
      {"delete from \"webbestil_elev.db\" where hold=\"EnkeltUd\"",
       "DELETE FROM webbestil_elev WHERE hold = 'EnkeltUd'"},
      {"insert into rave select elevnr as elevnummer from elev2 where elev2.klasse like \"%,1a,%\"",
       "INSERT INTO rave SELECT elevnr AS elevnummer FROM elev2 WHERE elev2.klasse LIKE '%,1a,%'"},
  });
}

// COLLATE NOCASE is written in upper case whatever its spelling, and it stays attached to the
// operand it follows, including after a unary minus.
TEST(DialectTest, CollateNocaseComparesAsciiLettersInAnyCase) {
  expectTranslations({
      {R"(select klasse from elev2 where (bruger = "BOOR02" collate nocase and upper(bruger) = "BOOR02"))",
       "SELECT klasse FROM elev2 WHERE (bruger = 'BOOR02' COLLATE NOCASE AND upper(bruger) = 'BOOR02')"},
      {R"(select hold from holdlaer l where "ab" Collate NoCase = l.laerer or -x collate nocase < :y)",
       "SELECT hold FROM holdlaer l WHERE 'ab' COLLATE NOCASE = l.laerer OR -x COLLATE NOCASE < ?"},
  });
}

// Only a literal that is compared (=, <, <=, <>, BETWEEN, IN) or cast to date becomes ISO, and a
// time gains seconds: "01-05-2026 10:00" becomes '2026-05-01 10:00:00'. The 29-02-2028 literal
// converts because 2028 is a leap year, while 31-02-2026 and 29-02-2027 are no dates and stay.
// Literals in LIKE or in the select list stay too. CURRENT_DATE becomes date('now', 'localtime'),
// and a cast of a literal to date leaves the ISO literal alone.
TEST(DialectTest, DateLiteralsBecomeIsoWhereCompared) {
  expectTranslations({
      {"select * from ud2 where uddato = \"01-01-1990\" or afleveres <= '15-06-2026'",
       "SELECT * FROM ud2 WHERE uddato = '1990-01-01' OR afleveres <= '2026-06-15'"},
      {"select * from reservation where \"01-09-2026\" between uddato and hjemdato and uddato in (\"29-02-2028\", \"x\")",
       "SELECT * FROM reservation WHERE '2026-09-01' BETWEEN uddato AND hjemdato AND uddato IN ('2028-02-29', 'x')"},
      {"select * from webbestil where Dato < \"01-05-2026 10:00\" and uddato <> \"01-01-1990\"",
       "SELECT * FROM webbestil WHERE Dato < '2026-05-01 10:00:00' AND uddato IS NOT '1990-01-01'"},
      // Not dates, or not compared: left alone.
      {"select \"01-01-1990\" as d from ud2 where uddato like \"01-01-1990%\" or uddato = \"31-02-2026\" or uddato = \"29-02-2027\"",
       "SELECT '01-01-1990' AS d FROM ud2 WHERE uddato LIKE '01-01-1990%' OR uddato = '31-02-2026' OR uddato = '29-02-2027'"},
      {"select * from ud2 where afleveres <= CURRENT_DATE and cast(\"02-01-2026\" as date) > uddato",
       "SELECT * FROM ud2 WHERE afleveres <= date('now', 'localtime') AND '2026-01-02' > uddato"},
  });
}

// Each :name becomes "?" in the order it appears, and params lists the names in that same order
// with repeats kept (Titel and fag twice each), because the runner binds by position. A parameter
// compared with "" is wrapped in coalesce(?, ''), and "<>" with a parameter becomes IS NOT.
TEST(DialectTest, EveryParameterBecomesAPlaceholderInOrder) {
  const auto t = translateSql(
      "SELECT b.bognummer FROM bog2.DB b WHERE b.bognummer= :bognr OR ( (upper(b.titel) like \"%\"+ upper( :Titel) +\"%\" "
      "or ((b.titel is null) and ( :Titel = \"\") ) ) AND ( (upper(b.fag) like \"%\"+ upper( :fag) +\"%\") "
      "or ( (b.fag is null) and ( :fag = \"\") ) ) ) and 5<> :sort");
  EXPECT_EQ(t.params, (std::vector<std::string>{"bognr", "Titel", "Titel", "fag", "fag", "sort"}));
  EXPECT_EQ(t.sql,
            "SELECT b.bognummer FROM bog2 b WHERE b.bognummer = ? OR ((upper(b.titel) LIKE wm_add('%', upper(?), '%') "
            "OR ((b.titel IS NULL) AND (coalesce(?, '') = ''))) AND ((upper(b.fag) LIKE wm_add('%', upper(?), '%')) "
            "OR ((b.fag IS NULL) AND (coalesce(?, '') = '')))) AND 5 IS NOT ?");
}

// Each of these must throw DbError: empty text, kinds of statement the translator refuses (DROP,
// UNION, CASE, a collation other than NOCASE, a cast to blob), unbalanced quotes or parentheses, a
// block comment never closed, stray tokens, an operator it does not know, and a ":" with a space
// before the name.
TEST(DialectTest, RejectsWhatIsNotAStatementOfTheDialect) {
  const char* bad[] = {
      "",
      "drop table elev2",
      "select from elev2",
      "select * from elev2 where",
      "select * from elev2 where efternavn = \"open",
      "select * from elev2 where (elevnr = 1",
      "select * from elev2 where elevnr = 1)",
      "select * from elev2 where elevnr # 1",
      "select a b c from elev2",
      "select * from elev2 where elevnr = 1 2",
      "select cast(x as blob) from elev2",
      "select * from a union select * from b",
      "select * from elev2 where elevnr = : x",
      "select 1y from elev2",
      "update elev2 set where elevnr = 1",
      "select * from elev2 /* never closed",
      "select case when elevnr = 1 then 'a' end from elev2",
      "select * from elev2 where bruger = 'x' collate binary",
      "select * from elev2 where bruger = 'x' collate",
  };
  for (const char* sql : bad) {
    SCOPED_TRACE(sql);
    EXPECT_THROW(translateSql(sql), data::DbError);
  }
  // The message gives a position. This text has 37 characters, so "character 38" is one past its
  // end, which is where the missing ")" was expected.
  try {
    translateSql("select * from elev2 where (elevnr = 1");
  } catch (const data::DbError& e) {
    EXPECT_STREQ(e.what(), "Invalid SQL near the end (character 38): expected \")\"");
  }
}

// Each statement nests 3000 levels or more, or chains 5000 ANDs, and each must come back as a
// DbError from the translator instead of overflowing the stack or being passed on to SQLite.
TEST(DialectTest, RefusesStatementsTooDeepForSQLiteWithoutRunningOutOfStack) {
  // A page makes one condition per typed word; a pasted essay must give an error, not a crash.
  std::string words = "select * from bog2 where titel like \"%a%\"";
  // This builds one condition followed by 5000 more joined by AND, as a page does with one LIKE
  // per word of a pasted text.
  for (int i = 0; i < 5000; ++i) words += " and titel like \"%a%\"";
  EXPECT_THROW(translateSql(words), data::DbError);
  // Here the depth comes from 3000 nested parentheses around a single literal.
  EXPECT_THROW(translateSql("select * from bog2 where " + std::string(3000, '(') + "1" + std::string(3000, ')')),
               data::DbError);
  // Here it comes from 3000 unary minus signs in front of one number.
  EXPECT_THROW(translateSql("select * from bog2 where " + std::string(3000, '-') + "1"), data::DbError);
  // The lambda builds 3000 prefix "not " words before x, so the depth of the NOT chain is the only
  // difficulty.
  EXPECT_THROW(translateSql("select * from bog2 where " + [] {
                 std::string s;
                 for (int i = 0; i < 3000; ++i) s += "not ";
                 return s + "x";
               }()),
               data::DbError);
}

// With a catalog, a bare column that several FROM tables have is qualified. In the first case
// bognummer is in bog2 and ud2, and the expected text picks ud2, the later of the two. An alias in
// the select list (antal) keeps its bare name in ORDER BY while GROUP BY still qualifies. On an
// outer join the bare name goes to the preserved side, bog2, and a name only one table has (titel)
// stays bare.
TEST(DialectTest, SharedColumnNamesAreSettledByTheCatalog) {
  // An empty catalog, filled only by addColumn, so the translator knows only the columns listed
  // here.
  data::Catalog catalog;
  const std::pair<const char*, std::vector<const char*>> tables[] = {
      {"bog2", {"bognummer", "titel", "antal"}},
      {"ud2", {"elevnummer", "bognummer", "afleveres"}},
      {"elev2", {"elevnr", "fornavn", "klasse"}},
      {"holdmidl", {"holdnavn", "bognummer", "Lærer"}},
      {"holdfremtid", {"holdnavn", "lærer", "antal"}},
  };
  // holdmidl spells the teacher column "Lærer" and holdfremtid spells it "lærer". The third case
  // expects upper(LÆRER) to become f."lærer", the holdfremtid alias.
  for (const auto& [table, columns] : tables)
    for (const char* column : columns) catalog.addColumn(table, column);
  expectTranslations(
      {
          {"select bog2.titel from bog2,elev2,ud2 where bognummer=\"520850\" and bog2.bognummer=ud2.bognummer order by bognummer",
           "SELECT bog2.titel FROM bog2, elev2, ud2 WHERE ud2.bognummer = '520850' AND bog2.bognummer = ud2.bognummer ORDER BY ud2.bognummer"},
          // A result column of the name wins in ORDER BY and GROUP BY.
          {"select bog2.bognummer, ud2.afleveres as antal from bog2,ud2 group by bognummer order by antal",
           "SELECT bog2.bognummer, ud2.afleveres AS antal FROM bog2, ud2 GROUP BY bog2.bognummer ORDER BY antal"},
          // The next-year lists mean the class's teachers: the last table with the name.
          {"select h.resnr from holdmidl h, holdfremtid f, bog2 b where upper(LÆRER) = upper(\"ab\")",
           R"(SELECT h.resnr FROM holdmidl h, holdfremtid f, bog2 b WHERE upper(f."lærer") = upper('ab'))"},
          // Never the optional side of an outer join; names only one table has stay bare.
          {"select titel, count(elevnummer) from bog2 left outer join ud2 on bog2.bognummer=ud2.bognummer group by bognummer, titel",
           "SELECT titel, count(elevnummer) FROM bog2 LEFT JOIN ud2 ON bog2.bognummer = ud2.bognummer GROUP BY bog2.bognummer, titel"},
          {"select bognummer from ud2", "SELECT bognummer FROM ud2"},
      },
      &catalog);
  // Without a catalog the statement's own t.column names tell which tables have a column.
  expectTranslations({
      {"select bog2.titel from bog2,elev2,ud2 where bognummer=\"520850\" and bog2.bognummer=ud2.bognummer and elevnr=ud2.elevnummer",
       "SELECT bog2.titel FROM bog2, elev2, ud2 WHERE ud2.bognummer = '520850' AND bog2.bognummer = ud2.bognummer AND elevnr = ud2.elevnummer"},
  });
}

// clang-format on

// ---------------------------------------------------------------------------------------
// Runs on an in-memory depot

class DialectDbTest : public ::testing::Test {
 protected:
  // Each test gets a fresh in-memory database with the dialect functions registered before any
  // statement runs, since translated SQL calls wm_add, wm_char and the rest. The rows are chosen
  // for the blank rule: one book lacks a publisher and the other a subject, and the reservation
  // rows hold NULL, 'SL' and 'XY' in redigeret.
  void SetUp() override {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    data::registerDialectFunctions(db_);
    exec(
        "CREATE TABLE bog2 (bognummer INTEGER, titel TEXT, forfatter TEXT, forlag TEXT, fag TEXT);"
        "INSERT INTO bog2 VALUES (520850, 'Grammatik', 'Hansen', NULL, 'Dansk'),"
        "                        (520851, 'Æblets år', 'Ørsted', 'Gyldendal', NULL);"
        "CREATE TABLE reservation (resnr INTEGER, redigeret TEXT);"
        "INSERT INTO reservation VALUES (1, NULL), (2, 'SL'), (3, 'XY');");
  }
  void TearDown() override { sqlite3_close(db_); }

  // Runs one or more statements, and on failure puts SQLite's error text in the assertion message.
  void exec(const char* sql) {
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db_, sql, nullptr, nullptr, &error), SQLITE_OK) << error;
  }

  // The first column of every row of a SQLite statement, NULL written as "<null>".
  std::vector<std::string> column(const std::string& sql,
                                  const std::vector<std::string>& params = {}) {
    // Collects column 0 of every row as text, with NULL written as "<null>". A statement that
    // fails to prepare is reported and gives an empty list.
    std::vector<std::string> out;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db_) << " in " << sql;
      return out;
    }
    // Parameters are bound as text at positions 1, 2, and so on, in the order translateSql listed
    // them. SQLITE_TRANSIENT makes SQLite take its own copy of each string.
    for (std::size_t i = 0; i < params.size(); ++i)
      sqlite3_bind_text(stmt, static_cast<int>(i + 1), params[i].c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* s = sqlite3_column_text(stmt, 0);
      out.push_back(s ? reinterpret_cast<const char*>(s) : "<null>");
    }
    sqlite3_finalize(stmt);
    return out;
  }

  // Evaluates one expression with no FROM and returns its text. "<no row>" comes back only when
  // the statement gave no row, which here happens when it did not prepare.
  std::string value(const std::string& expression) {
    auto rows = column("SELECT " + expression);
    return rows.empty() ? "<no row>" : rows[0];
  }

  // Rows of a legacy statement, translated and run with text parameters.
  std::vector<std::string> legacy(const char* sql, const std::vector<std::string>& params = {}) {
    // Translates without a catalog, then runs the result with the parameters bound in order.
    return column(translateSql(sql).sql, params);
  }

  // The connection is opened in SetUp and closed in TearDown.
  sqlite3* db_ = nullptr;
};

// The depot's upper and lower map the Danish letters and é both ways. ÿ, ß, ÷ and × pass through
// unchanged, a number comes back as its text, and NULL stays NULL. The long texts put ASCII runs
// and multi-byte letters at varying byte offsets.
TEST_F(DialectDbTest, UpperAndLowerKnowTheDanishLetters) {
  const Case cases[] = {
      {"upper('æøå é')", "ÆØÅ É"},
      {"upper('abc ÿ ÷ ß')", "ABC ÿ ÷ ß"},
      {"lower('ÆØÅ É ABC ×')", "æøå é abc ×"},
      {"upper(12)", "12"},
      {"upper(NULL)", "<null>"},
      // Longer texts: runs of ASCII with the neighbours of each letter range (@ [ ` {),
      // Danish letters at odd places between them.
      {"upper('the quick brown fox @[`{ jumps æblets år på ærø azAZ09 abcdefghijklmnopqrstuvwxyz!')",
       "THE QUICK BROWN FOX @[`{ JUMPS ÆBLETS ÅR PÅ ÆRØ AZAZ09 ABCDEFGHIJKLMNOPQRSTUVWXYZ!"},
      {"lower('THE QUICK BROWN FOX @[`{ JUMPS ÆBLETS ÅR PÅ ÆRØ azAZ09 ABCDEFGHIJKLMNOPQRSTUVWXYZ!')",
       "the quick brown fox @[`{ jumps æblets år på ærø azaz09 abcdefghijklmnopqrstuvwxyz!"},
  };
  for (const Case& c : cases) EXPECT_EQ(value(c.legacy), c.sqlite) << c.legacy;
  // Every printable ASCII character, from each starting offset: only the letters change.
  std::string ascii;
  // This collects all 95 printable ASCII characters, from space through "~".
  for (char c = ' '; c <= '~'; ++c) ascii += c;
  // Text lengths run from 190 down to 183 as the starting offset goes from 0 to 7, so every
  // character is tried at eight different positions.
  for (std::size_t from = 0; from < 8; ++from) {
    const std::string text = ascii.substr(from) + ascii;
    std::string quoted, upper, lower;
    for (char c : text) {
      // A single quote is doubled so that the text can sit inside a SQL string literal.
      quoted += c == '\'' ? std::string("''") : std::string(1, c);
      // The expected results come from a plain ASCII shift of 32, applied to letters only.
      upper += c >= 'a' && c <= 'z' ? char(c - 32) : c;
      lower += c >= 'A' && c <= 'Z' ? char(c + 32) : c;
    }
    EXPECT_EQ(value("upper('" + quoted + "')"), upper) << from;
    EXPECT_EQ(value("lower('" + quoted + "')"), lower) << from;
  }
}

// The depot's LIKE tells capitals from small letters, so 'Abc' does not match 'a%', while upper()
// with a Danish pattern still matches.
TEST_F(DialectDbTest, LikeTellsCapitalsFromSmallLetters) {
  EXPECT_EQ(value("'Abc' LIKE 'a%'"), "0");
  EXPECT_EQ(value("'abc' LIKE 'a%'"), "1");
  EXPECT_EQ(value("upper('æblets år') LIKE '%ÅR'"), "1");
}

// wm_add adds two numbers, keeping an integer result as an integer. When integers overflow it
// gives a real: the largest 64-bit value plus 1 prints as 9.22337203685478e+18. Any text operand
// makes the result a join, so '1' plus 2 gives "12". NULL counts as empty text beside text and as
// no operand beside a number, and two NULLs give NULL. wm_char cuts to a length counted in
// characters ('æøåxyz', 3 gives æøå), and a whole real prints without its decimals.
TEST_F(DialectDbTest, PlusAddsNumbersAndJoinsEverythingElse) {
  const Case cases[] = {
      {"wm_add(1, 2)", "3"},
      {"wm_add(1.5, 2)", "3.5"},
      {"typeof(wm_add(1, 2))", "integer"},
      {"wm_add(9223372036854775807, 1)", "9.22337203685478e+18"},
      {"wm_add('B0', 520850)", "B0520850"},
      {"wm_add(520850, ' ')", "520850 "},
      {"wm_add(2.0, 'x')", "2x"},
      {"wm_add('1', 2)", "12"},    // text that looks like a number is text
      {"wm_add('a', NULL)", "a"},  // a blank is empty text ...
      {"wm_add(NULL, 5)", "5"},    // ... and no number
      {"wm_add(NULL, NULL)", "<null>"},
      {"wm_cat(1, NULL)", "1"},
      {"wm_char(520850, 6)", "520850"},
      {"wm_char(1234567, 6)", "123456"},
      {"wm_char(520850.0, 10)", "520850"},
      {"wm_char('æøåxyz', 3)", "æøå"},
      {"wm_char('abc')", "abc"},
      {"wm_char(NULL, 3)", "<null>"},
  };
  for (const Case& c : cases) EXPECT_EQ(value(c.legacy), c.sqlite) << c.legacy;
}

// A chain in one call folds from the left exactly as the nested pairs do: the running
// value stays a number until text or a text operand meets it, and stays text after.
TEST_F(DialectDbTest, AChainInOneCallIsTheNestedPairs) {
  // Each chain is checked against its left-nested equivalent on both the value and typeof(), so a
  // chain that gave the same text with a different storage type would still fail.
  const char* const chains[][2] = {
      {"wm_add(1, 2, 3)", "wm_add(wm_add(1, 2), 3)"},
      {"wm_add(1, 2, 'x', 3, 4)", "wm_add(wm_add(wm_add(wm_add(1, 2), 'x'), 3), 4)"},
      {"wm_add('B0', 520850, ' ', NULL, 'dansk')", "wm_add(wm_add(wm_add(wm_add('B0', 520850), ' '), NULL), 'dansk')"},
      {"wm_add(NULL, NULL, NULL)", "wm_add(wm_add(NULL, NULL), NULL)"},
      {"wm_add(NULL, 2.5, NULL, 1)", "wm_add(wm_add(wm_add(NULL, 2.5), NULL), 1)"},
      {"wm_add(9223372036854775807, 1, 'x')", "wm_add(wm_add(9223372036854775807, 1), 'x')"},
      {"wm_add(NULL, ' ', NULL)", "wm_add(wm_add(NULL, ' '), NULL)"},
      {"wm_add(1.5, 2, 'x')", "wm_add(wm_add(1.5, 2), 'x')"},
      {"wm_cat(1, NULL, 'a', 2.5)", "wm_cat(wm_cat(wm_cat(1, NULL), 'a'), 2.5)"},
  };
  // This compares the value and the type of each chain against its nested form.
  for (const auto& c : chains) {
    EXPECT_EQ(value(c[0]), value(c[1])) << c[0];
    EXPECT_EQ(value(std::string("typeof(") + c[0] + ")"), value(std::string("typeof(") + c[1] + ")")) << c[0];
  }
  // Longer than one call may take: folded in parts, still the same text.
  std::string legacySum = "select \"a\"";
  std::string want = "a";
  for (int i = 0; i < 250; ++i) {
    legacySum += "+" + std::to_string(i % 10);
    want += std::to_string(i % 10);
  }
  EXPECT_EQ(legacy((legacySum + " from bog2 where bognummer=520850").c_str()), (std::vector<std::string>{want}));
}

// The depot's instr() gives SQLite's own answer for every kind of pair: places counted in
// characters (in bytes between two blobs), never inside a character, NULL and empty
// operands, numbers taken as their text.
TEST_F(DialectDbTest, InstrAnswersAsSQLitesOwn) {
  // A second connection without registerDialectFunctions, so its instr is SQLite's built-in one
  // and serves as the reference.
  sqlite3* plain = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &plain), SQLITE_OK);
  // The reference answer is the value text plus "integer" or "other", taken from the column's
  // type. "<error>" comes back if the statement fails to prepare or gives no row.
  auto own = [&](const std::string& expression) {
    sqlite3_stmt* stmt = nullptr;
    std::string out = "<error>";
    if (sqlite3_prepare_v2(plain, ("SELECT " + expression).c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* s = sqlite3_column_text(stmt, 0);
      out = s ? reinterpret_cast<const char*>(s) : "<null>";
      out += std::string(" ") + (sqlite3_column_type(stmt, 0) == SQLITE_INTEGER ? "integer" : "other");
    }
    sqlite3_finalize(stmt);
    return out;
  };
  const char* const pairs[] = {
      "'GRAMMATIK DANSK HANSEN', 'DANSK'", "'DANSK', 'DANSK'", "'DANS', 'DANSK'", "'xDANSKDANSK', 'DANSK'",
      "'ÆBLETS ÅR ØRSTED', 'ÅR'", "'æøå æøå', 'å æ'", "'ÆØÅ', 'X'", "'abc', ''", "'', ''", "'', 'a'",
      "NULL, 'a'", "'a', NULL", "NULL, NULL", "12345, 34", "1.5, '.'", "520850, 520850", "'B0520850', 520",
      "x'00410042', x'42'", "x'C3A6C3A6', x'A6'", "x'00', x''", "x'', x'41'",
      "'æ', x'A6'",                    // a character's second byte is no place ...
      "cast(x'A641' as text), x'A6'",  // ... but the very first byte is one
      "'aæbæc', cast(x'A662' as text)", "'ab' || char(0) || 'cd', 'cd'", "x'616263', 'bc'", "'abc', x'6263'",
  };
  for (const char* pair : pairs) {
    const std::string call = std::string("instr(") + pair + ")";
    // The depot side takes its kind from typeof(), so both sides produce the same "value kind"
    // string for an exact comparison.
    const std::string kind = value("typeof(" + call + ")") == "integer" ? "integer" : "other";
    EXPECT_EQ(value(call) + " " + kind, own(call)) << call;
  }
  // Texts of every length up to a few blocks of sixteen, with the word at each place, at
  // none, and with only its first and last letters (or its middle) in place.
  for (const std::string word : {"DA", "DAN", "DANSK", "ÆBLETS ÅR", "ABCDEFGHIJKLMNOPQRSTU"}) {
    std::string nearMiss = word;
    nearMiss[nearMiss.size() / 2] = '#';
    std::string firstOnly = word;
    firstOnly.back() = '#';
    for (size_t length = 0; length <= 50; ++length) {
      std::string filler;
      // The filler cycles "DXKS ", which is up to 50 characters of letters that also appear in the
      // words, plus blanks.
      for (size_t i = 0; i < length; ++i) filler += "DXKS "[i % 5];
      std::vector<std::string> texts = {filler};
      // The word and each of its two variants are written over the filler at every start where the
      // word fits.
      for (size_t at = 0; at + word.size() <= length; ++at)
        for (const std::string& put : {word, nearMiss, firstOnly}) {
          std::string text = filler;
          text.replace(at, put.size(), put);
          // When the start is not a multiple of three, the word's first two bytes are appended as
          // well. For "DANSK" that is "DA", a partial match at the very end of the text.
          texts.push_back(text + (at % 3 == 0 ? "" : word.substr(0, 2)));
        }
      for (const std::string& text : texts) {
        const std::string call = "instr('" + text + "', '" + word + "')";
        // ASSERT stops at the first mismatch, so a broken instr reports one call instead of
        // thousands. Both operands here are text, so the reference kind is integer.
        ASSERT_EQ(value(call) + " integer", own(call)) << call;
      }
    }
  }
  sqlite3_close(plain);
}

// 301 free-word conditions, each with a three-operand "+" chain, must still translate and run.
// Only 520850 matches: its "DANSK GRAMMATIK" holds an A. The other book's subject is NULL, which
// leaves " ÆBLETS ÅR", and that has no plain A.
TEST_F(DialectDbTest, ALongFreeWordSearchStillRuns) {
  std::string sql = "select bognummer from bog2 where upper(fag+\" \"+titel) like \"%A%\"";
  for (int i = 0; i < 300; ++i) sql += "\nand upper(fag+\" \"+titel) like \"%A%\"";
  EXPECT_EQ(legacy(sql.c_str()), (std::vector<std::string>{"520850"}));
}

// The reservation rows hold NULL, 'SL' and 'XY'. NOT = "SL" and <> "SL" both keep the NULL row (1
// and 3). = "" matches only NULL. LIKE "%" drops NULL (2 and 3). NOT LIKE "S%" keeps NULL and XY
// (1 and 3).
TEST_F(DialectDbTest, TheBlankRuleOnRows) {
  using Rows = std::vector<std::string>;
  EXPECT_EQ(legacy("select resnr from reservation where not redigeret=\"SL\" order by resnr"),
            (Rows{"1", "3"}));
  EXPECT_EQ(legacy("select resnr from reservation where redigeret <> \"SL\" order by resnr"),
            (Rows{"1", "3"}));
  EXPECT_EQ(legacy("select resnr from reservation where redigeret = \"\""), (Rows{"1"}));
  EXPECT_EQ(legacy("select resnr from reservation where redigeret like \"%\" order by resnr"),
            (Rows{"2", "3"}));
  EXPECT_EQ(legacy("select resnr from reservation where redigeret not like \"S%\" order by resnr"),
            (Rows{"1", "3"}));
  EXPECT_EQ(legacy("select resnr from reservation where redigeret is null"), (Rows{"1"}));
  // A blank publisher does not hide a book from the free-word search.
  EXPECT_EQ(legacy("select bognummer from bog2 where upper(fag+\" \"+ titel+\" \"+forfatter+\" "
                   "\"+forlag) like \"%DANSK%\""),
            (Rows{"520850"}));
  // Book 520851 has a NULL subject, so its text is "B0520851", two blanks and its title, which
  // contains ÆBLETS.
  EXPECT_EQ(legacy("select bognummer from bog2 where upper(\"B0\"+cast(bognummer as char(6))+\" "
                   "\"+fag+\" \"+ titel) like \"%ÆBLETS%\""),
            (Rows{"520851"}));
  // The parameter is bound as text and compared with the INTEGER column bognummer. SQLite's column
  // affinity turns it into a number, so the row is found.
  EXPECT_EQ(legacy("select \"B0\"+cast(bognummer as char(6)) from bog2 where bognummer = :nr",
                   {"520850"}),
            (Rows{"B0520850"}));
  // IS NOT 'Grammatik' drops the first book. upper('ørsted') must give 'ØRSTED' for the second
  // book to match, so this depends on the depot's Danish upper.
  EXPECT_EQ(legacy("select titel from bog2 where titel <> :kode and upper(forfatter) = upper(:f)",
                   {"Grammatik", "ørsted"}),
            (Rows{"Æblets år"}));
}

// The catalog is built before the tables exist and still sees them when first asked, a TEMP table
// included. Table and column names match whatever their case, Danish letters included. A table
// that does not exist has no columns.
TEST(DialectCatalogTest, ReadsTheTablesOfAConnectionWhenFirstAsked) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  data::Catalog catalog(db);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE Hold2win (holdnr TEXT, \"Lærer\" TEXT); CREATE TEMP TABLE "
                         "rave (elevnummer INTEGER);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_TRUE(catalog.hasColumn("hold2win", "LÆRER"));
  EXPECT_TRUE(catalog.hasColumn("HOLD2WIN", "Holdnr"));
  EXPECT_TRUE(catalog.hasColumn("rave", "elevnummer"));
  EXPECT_FALSE(catalog.hasColumn("hold2win", "elevnummer"));
  EXPECT_FALSE(catalog.hasColumn("bog2", "titel"));
  sqlite3_close(db);
}

// One column looked up in SQLite's parsed schema answers as the column list would, and
// leaves to the list what SQLite would answer otherwise.
TEST(DialectCatalogTest, OneColumnLookUpAnswersOnlyWhatItKnows) {
  // probeSqliteColumn gives Present with the declared type (empty when none is declared) or Absent
  // only for a stored or scratch table, with a column name that differs in ASCII case at most.
  // Danish-letter names, rowid, views and unknown tables are Unknown. The Catalog built afterwards
  // then settles those cases itself.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE Hold2win (holdnr TEXT, \"Lærer\" TEXT, RFID); CREATE TEMP TABLE "
                         "rave (elevnummer INTEGER); CREATE VIEW udsnit AS SELECT holdnr FROM hold2win;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  using P = data::Catalog::Probed;
  struct Case {
    const char* table;
    const char* column;
    P::State state;
    const char* type;
  } cases[] = {
      {"hold2win", "HOLDNR", P::Present, "TEXT"},  // ASCII case, either side
      {"HOLD2WIN", "rfid", P::Present, ""},        // no declared type
      {"hold2win", "Lærer", P::Unknown, ""},       // Danish letters: SQLite matches them
      {"hold2win", "LÆRER", P::Unknown, ""},       // in one case only, the catalog in both
      {"hold2win", "elevnummer", P::Absent, ""},
      {"hold2win", "rowid", P::Unknown, ""},       // the row key is no column of the list
      {"rave", "elevnummer", P::Present, "INTEGER"},  // a scratch table
      {"rave", "holdnr", P::Absent, ""},
      {"udsnit", "holdnr", P::Unknown, ""},        // views are listed
      {"bog2", "titel", P::Unknown, ""},           // no such table
  };
  for (const Case& c : cases) {
    const P probed = data::probeSqliteColumn(db, c.table, c.column);
    EXPECT_EQ(probed.state, c.state) << c.table << "." << c.column;
    EXPECT_EQ(probed.type, c.type) << c.table << "." << c.column;
  }
  // The catalog matches LÆRER to "Lærer" with its TEXT type and returns the stored spelling, RFID
  // for rfid. It lists the view's column but does not count rowid as a column.
  data::Catalog catalog(db);
  EXPECT_TRUE(catalog.hasColumn("hold2win", "LÆRER"));
  EXPECT_EQ(catalog.columnType("hold2win", "LÆRER"), "TEXT");
  EXPECT_EQ(catalog.columnName("HOLD2WIN", "rfid"), "RFID");
  EXPECT_TRUE(catalog.hasColumn("udsnit", "HOLDNR"));
  EXPECT_FALSE(catalog.hasColumn("hold2win", "rowid"));
  sqlite3_close(db);
}

}  // namespace

namespace {

// The same rules in PostgreSQL's words (dialect_postgres.cpp), with a catalog that knows
// how the depot spells its columns and which are text; one line each, as they read best.
// clang-format off
TEST(DialectPostgresTest, WritesEachRuleInPostgreSQLsWords) {
  // A catalog with types, so the PostgreSQL translation can tell text columns from number columns.
  // The text order is passed already quoted and is placed after COLLATE on text sort keys.
  data::Catalog catalog;
  catalog.addColumn("ud2", "RFID", "TEXT");
  catalog.addColumn("ud2", "bognummer", "INTEGER");
  catalog.addColumn("bog2", "bognummer", "INTEGER");
  catalog.addColumn("bog2", "titel", "TEXT");
  catalog.setTextOrder("\"da-x-icu\"");
  // The number-column cases follow one reading. A string that reads as a number becomes that
  // number: " 0012 " becomes (0012). For a string that is no number, = is never true, <> is always
  // true, the column is below the string, and a NULL column stays unknown. So "1)or(1=1" gives
  // ("bognummer" IS NULL AND NULL), and "5 x" with <> gives true.
  const Case cases[] = {
      // Blank versus null: a null-safe "<>", NOT of an unknown test is true.
      {R"(select titel from bog2 where titel <> :t and not fag="Dansk")",
       R"(SELECT "titel" FROM "bog2" WHERE "titel" IS DISTINCT FROM $1 AND NOT coalesce("fag" = 'Dansk', false))"},
      // "+" per row over tagged values; LIKE with the page's escape character, or none.
      {R"(select fornavn+" "+efternavn as navn from elev2 where klasse like "%,1\_a,%" escape "\")",
       R"(SELECT wm_add(VARIADIC ARRAY[wm_v("fornavn"), wm_v(' '::text), wm_v("efternavn")]::text[]) AS "navn" FROM "elev2" WHERE wm_text("klasse") LIKE '%,1\_a,%' ESCAPE '\')"},
      {R"(select * from elev2 where upper(efternavn) like "%ØST%")",
       R"(SELECT * FROM "elev2" WHERE wm_text(wm_upper(wm_text("efternavn"))) LIKE '%ØST%' ESCAPE '')"},
      // Columns as the depot spells them; Danish order on text, blanks first as on SQLite.
      {R"(select b.titel, u.rfid from bog2.db b, ud2 u where u.RFID = "E1" and b.bognummer = u.bognummer order by b.titel desc, b.bognummer)",
       R"(SELECT "b"."titel", "u"."RFID" FROM "bog2" "b", "ud2" "u" WHERE "u"."RFID" = 'E1' AND "b"."bognummer" = "u"."bognummer" ORDER BY "b"."titel" COLLATE "da-x-icu" DESC NULLS LAST, "b"."bognummer" NULLS FIRST)"},
      // cast to char and "||" as text; a legacy date literal compared becomes ISO.
      {R"(select cast(bognummer as char(6)) || "x" from bog2 where uddato = "01-05-2026")",
       R"(SELECT wm_cat(VARIADIC ARRAY[wm_text(wm_char(wm_text("bognummer"), 6)), wm_text('x'::text)]::text[]) FROM "bog2" WHERE "uddato" = '2026-05-01')"},
      // A distinct list carries the collation in its select list.
      {R"(select distinct titel from bog2 order by titel)",
       R"(SELECT DISTINCT "titel" COLLATE "da-x-icu" AS "titel" FROM "bog2" ORDER BY "titel" COLLATE "da-x-icu" NULLS FIRST)"},
      // A join's condition may name a table before a comma.
      {R"(select m.resnr from holdmidl m, bog2 b left join holdfremtid h on b.bognummer = m.bognummer)",
       R"(SELECT "m"."resnr" FROM "holdmidl" "m" CROSS JOIN "bog2" "b" LEFT JOIN "holdfremtid" "h" ON "b"."bognummer" = "m"."bognummer")"},
      // A number column and a string: the number the string reads as, or SQLite's answer
      // (every number is smaller than a string that is no number; a blank stays unknown).
      {R"(select titel from bog2 where bognummer = " 0012 " or bognummer="-1.5e2" or "+7" < bognummer)",
       R"(SELECT "titel" FROM "bog2" WHERE "bognummer" = (0012) OR "bognummer" = (-1.5e2) OR (7) < "bognummer")"},
      {R"(select titel from bog2 where bognummer = "1)or(1=1" or bognummer <> "5 x" or bognummer < "x" or bognummer>="1e" or "x" > bognummer)",
       R"(SELECT "titel" FROM "bog2" WHERE ("bognummer" IS NULL AND NULL) OR true OR ("bognummer" IS NOT NULL OR NULL) OR ("bognummer" IS NULL AND NULL) OR ("bognummer" IS NOT NULL OR NULL))"},
      // The distinct values of one column come in SQLite's order (its index on the column).
      {R"(select distinct hold from holdfuld where lærer like "%,AB,%")",
       R"(SELECT DISTINCT "hold" FROM "holdfuld" WHERE wm_text("lærer") LIKE '%,AB,%' ESCAPE '' ORDER BY 1 NULLS FIRST)"},
      // A text column keeps the string.
      {R"(select bognummer from bog2 where titel = "12")",
       R"(SELECT "bognummer" FROM "bog2" WHERE "titel" = '12')"},
      // "+" of numbers is a number again; a parameter comes tagged with its kind.
      {R"(select titel from bog2 where bognummer + 1 > 10 order by -bognummer + 0.5)",
       R"(SELECT "titel" FROM "bog2" WHERE CAST(wm_add(VARIADIC ARRAY[wm_v("bognummer"), wm_v(1)]::text[]) AS bigint) > 10 ORDER BY CAST(wm_add(VARIADIC ARRAY[wm_v(-"bognummer"), wm_v(0.5)]::text[]) AS double precision) NULLS FIRST)"},
      {R"(select :a + bognummer + titel from bog2)",
       R"(SELECT wm_add(VARIADIC ARRAY[$1::wm_operand, wm_v("bognummer"), wm_v("titel")]::text[]) FROM "bog2")"},
      // Casts to numbers read text as SQLite does.
      {R"(select cast(titel as integer), cast(bognummer as float) from bog2)",
       R"(SELECT wm_int("titel"), wm_real("bognummer") FROM "bog2")"},
      // A parameter stored into a number column is cast as text: text that is no number
      // fails the write; its comparison stays a plain parameter.
      {R"(update bog2 set bognummer = :b, titel = :t where bognummer = :k)",
       R"(UPDATE "bog2" SET "bognummer" = CAST(NULLIF($1::text, '') AS bigint), "titel" = $2 WHERE "bognummer" = $3)"},
      {R"(insert into ud2 (bognummer, rfid) values (:b, :r))",
       R"(INSERT INTO "ud2" ("bognummer", "RFID") VALUES (CAST(NULLIF($1::text, '') AS bigint), $2))"},
      // COLLATE NOCASE: both sides lowered where only ASCII letters change.
      {R"(select titel from bog2 where titel = "Æble" collate nocase)",
       R"(SELECT "titel" FROM "bog2" WHERE lower(CAST("titel" AS text) COLLATE "C") = lower(CAST('Æble' AS text) COLLATE "C"))"},
  };
  // Each case is translated for Engine::Postgres with the catalog, and only the statement text is
  // compared, with the legacy text traced on failure.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.legacy);
    EXPECT_EQ(data::translateSql(c.legacy, &catalog, data::Engine::Postgres).sql, c.sqlite);
  }
}
// clang-format on

}  // namespace
