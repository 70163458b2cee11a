// Every statement the pages compose (tests/sql_corpus.txt) is translated, run on a small
// depot (the real schema plus tests/fixtures/sql_corpus_depot.sql) and must return the
// rows written beside it, on SQLite and on PostgreSQL alike. One test per statement and
// engine, named after its entry.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/dialect.h"
#include "data/engine.h"
#include "data/error.h"
#include "data/schema.h"
#include "data/sql_functions.h"
#include "temp_depot.h"

namespace {

const std::filesystem::path kTestsDir = std::filesystem::path(__FILE__).parent_path().parent_path();

using Row = std::vector<std::string>;

struct Param {
  std::string name;
  bool integer = false;
  std::string value;
};

struct Entry {
  int line = 0;
  std::string name;
  std::string page;
  std::vector<Param> params;
  std::vector<std::string> before;
  std::string sql;
  std::string check;
  std::string checkPostgres;  // the check in PostgreSQL's words, where SQLite's are its own
  std::vector<std::string> columns;
  bool anyOrder = false;
  bool hasRows = false;  // the entry says which rows it returns, (none) included
  std::vector<std::string> scans;  // big tables the statement reads whole: it gives no key
  std::vector<Row> rows;
  std::string problem;  // a fault in the entry itself
};

std::string unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '\\') {
      out += '\\';
      ++i;
    } else if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(s.substr(i + 2, 2), nullptr, 16));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// "a | b | "  c  "" -> {"a", "b", "  c  "}
std::vector<std::string> splitCells(const std::string& line) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (;;) {
    std::size_t bar = line.find(" | ", start);
    std::string cell =
        line.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"')
      cell = cell.substr(1, cell.size() - 2);
    cells.push_back(cell);
    if (bar == std::string::npos) return cells;
    start = bar + 3;
  }
}

bool startsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

std::vector<Entry> loadCorpus() {
  std::vector<Entry> entries;
  std::ifstream in(kTestsDir / "sql_corpus.txt");
  if (!in) {
    Entry missing;
    missing.name = "missing corpus";
    missing.problem = "cannot read " + (kTestsDir / "sql_corpus.txt").string();
    return {missing};
  }
  enum class Block { None, Sql, Check, CheckPostgres, Rows } block = Block::None;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      block = Block::None;
      continue;
    }
    if (block == Block::None && line[0] == '#') continue;
    if (startsWith(line, "== ")) {
      entries.emplace_back();
      entries.back().name = line.substr(3);
      entries.back().line = number;
      block = Block::None;
      continue;
    }
    if (entries.empty()) continue;
    Entry& e = entries.back();
    auto blockEnds = [&] {
      return startsWith(line, "check") || startsWith(line, "columns:") || startsWith(line, "rows");
    };
    if ((block == Block::Sql || block == Block::Check || block == Block::CheckPostgres) && !blockEnds()) {
      std::string& text = block == Block::Sql ? e.sql : block == Block::Check ? e.check : e.checkPostgres;
      if (!text.empty()) text += '\n';
      text += line;
      continue;
    }
    if (block == Block::Rows) {
      if (line != "(none)") e.rows.push_back(splitCells(line));
      continue;
    }
    if (startsWith(line, "page: ")) {
      e.page = line.substr(6);
    } else if (startsWith(line, "param ")) {
      // param <name> <int|text> <value to the end of the line>
      const std::string rest = line.substr(6);
      const std::size_t a = rest.find(' ');
      const std::size_t b = a == std::string::npos ? a : rest.find(' ', a + 1);
      Param p;
      p.name = rest.substr(0, a);
      const std::string kind = a == std::string::npos ? "" : rest.substr(a + 1, b - a - 1);
      p.integer = kind == "int";
      p.value = b == std::string::npos ? std::string() : unescape(rest.substr(b + 1));
      if (kind != "int" && kind != "text")
        e.problem = "line " + std::to_string(number) + ": bad param";
      e.params.push_back(p);
    } else if (startsWith(line, "scans: ")) {
      std::istringstream names(line.substr(7));
      // Table names, then the reason in parentheses.
      for (std::string name; names >> name && name[0] != '(';) e.scans.push_back(name);
    } else if (startsWith(line, "before: ")) {
      e.before.push_back(line.substr(8));
    } else if (line == "sql:") {
      block = Block::Sql;
    } else if (line == "check:") {
      block = Block::Check;
    } else if (line == "check on postgresql:") {
      block = Block::CheckPostgres;
    } else if (startsWith(line, "columns: ")) {
      e.columns = splitCells(line.substr(9));
    } else if (line == "rows:" || line == "rows any order:") {
      e.anyOrder = line != "rows:";
      e.hasRows = true;
      block = Block::Rows;
    } else {
      e.problem = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
    }
  }
  for (Entry& e : entries)
    if (e.problem.empty() && (e.sql.empty() || !e.hasRows)) e.problem = "no sql: or no rows:";
  return entries;
}

// What a failing test prints for its parameter.
void PrintTo(const Entry& e, std::ostream* os) {
  *os << "sql_corpus.txt:" << e.line << " " << e.name;
}

std::string testName(const ::testing::TestParamInfo<Entry>& info) {
  std::string name = std::to_string(info.index) + "_";
  for (char c : info.param.name) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
}

std::string rowsText(const std::vector<Row>& rows) {
  std::string out;
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < row.size(); ++i) out += (i ? " | " : "") + row[i];
    out += "\n";
  }
  return out.empty() ? "(none)\n" : out;
}

class SqlCorpusTest : public ::testing::TestWithParam<Entry> {
 protected:
  static void SetUpTestSuite() {
    ASSERT_EQ(sqlite3_open(":memory:", &db_), SQLITE_OK);
    data::createSchema(db_);
    data::registerDialectFunctions(db_);
    std::ifstream in(kTestsDir / "fixtures" / "sql_corpus_depot.sql");
    ASSERT_TRUE(in) << "cannot read the corpus fixture";
    std::stringstream fixture;
    fixture << in.rdbuf();
    exec(fixture.str());
  }
  static void TearDownTestSuite() {
    sqlite3_close(db_);
    db_ = nullptr;
  }

  static void exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      ADD_FAILURE() << (error ? error : "?") << " in: " << sql;
      sqlite3_free(error);
    }
  }

  // Runs one SQLite statement with its parameters; the result's rows and column names.
  static std::vector<Row> run(const std::string& sql, const std::vector<std::string>& names,
                              const std::vector<Param>& params, std::vector<std::string>* columns) {
    std::vector<Row> rows;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      ADD_FAILURE() << sqlite3_errmsg(db_) << "\nin: " << sql;
      return rows;
    }
    auto sameName = [](const std::string& a, const std::string& b) {
      return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                        [](char x, char y) { return std::tolower(x) == std::tolower(y); });
    };
    for (std::size_t i = 0; i < names.size(); ++i) {
      // The k-th use of a name takes its k-th value; the last value repeats.
      std::vector<const Param*> values;
      for (const Param& p : params)
        if (sameName(p.name, names[i])) values.push_back(&p);
      if (values.empty()) {
        ADD_FAILURE() << "no value for parameter " << names[i];
        continue;
      }
      const std::size_t k =
          std::count_if(names.begin(), names.begin() + i,
                        [&](const std::string& n) { return sameName(n, names[i]); });
      const Param& value = *values[std::min(k, values.size() - 1)];
      const int index = static_cast<int>(i + 1);
      if (value.integer)
        sqlite3_bind_int64(stmt, index, std::stoll(value.value));
      else
        sqlite3_bind_text(stmt, index, value.value.c_str(), -1, SQLITE_TRANSIENT);
    }
    if (columns)
      for (int c = 0; c < sqlite3_column_count(stmt); ++c)
        columns->push_back(sqlite3_column_name(stmt, c));
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      Row row;
      for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
        const unsigned char* text = sqlite3_column_text(stmt, c);
        row.push_back(sqlite3_column_type(stmt, c) == SQLITE_NULL
                          ? "<null>"
                          : reinterpret_cast<const char*>(text));
      }
      rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) ADD_FAILURE() << sqlite3_errmsg(db_) << "\nin: " << sql;
    sqlite3_finalize(stmt);
    return rows;
  }

  // The depot's tables the statement reads from first row to last: its program rewinds a
  // cursor on the table, or on one of its indexes, of the main database (a plan's "SCAN").
  static std::vector<std::string> scannedTables(const data::TranslatedSql& t, const std::vector<Param>& params) {
    std::map<std::string, std::string> tableOfRoot;
    for (const Row& row : run("SELECT rootpage, tbl_name FROM sqlite_schema WHERE rootpage > 0", {}, {}, nullptr))
      tableOfRoot[row[0]] = row[1];
    std::map<std::string, std::string> rootOfCursor;
    std::vector<std::string> tables;
    // EXPLAIN's columns: addr, opcode, p1, p2, p3, p4, p5, comment.
    for (const Row& op : run("EXPLAIN " + t.sql, t.params, params, nullptr)) {
      if (op[1] == "OpenRead" && op[4] == "0") rootOfCursor[op[2]] = op[3];
      if ((op[1] == "Rewind" || op[1] == "Last") && rootOfCursor.count(op[2]))
        tables.push_back(tableOfRoot[rootOfCursor[op[2]]]);
    }
    return tables;
  }

  static sqlite3* db_;
};

sqlite3* SqlCorpusTest::db_ = nullptr;

// The loans, the students and the class loans grow with the school: a statement that is
// given a key (a student, a title, a class, a teacher) finds their rows through an index
// and never reads one of those tables whole. An entry that gives no key names the tables
// it reads whole on its "scans:" line.
TEST_P(SqlCorpusTest, GivenKeysReadTheBigTablesThroughAnIndex) {
  const Entry& e = GetParam();
  ASSERT_TRUE(e.problem.empty()) << e.problem;
  data::TranslatedSql t;
  try {
    t = data::translateSql(e.sql, data::Catalog(db_));
  } catch (const data::DbError&) {
    return;  // the other test reports it
  }
  exec("SAVEPOINT plan");
  for (const std::string& sql : e.before) exec(sql);
  for (const std::string& table : scannedTables(t, e.params)) {
    if (table != "ud2" && table != "elev2" && table != "hold2win") continue;
    EXPECT_NE(std::find(e.scans.begin(), e.scans.end(), table), e.scans.end())
        << "sql_corpus.txt:" << e.line << " " << e.name << " reads " << table << " whole\nSQLite: " << t.sql;
  }
  exec("ROLLBACK TO plan");
  exec("RELEASE plan");
}

TEST_P(SqlCorpusTest, TranslatesRunsAndReturnsItsRows) {
  const Entry& e = GetParam();
  ASSERT_TRUE(e.problem.empty()) << e.problem;
  SCOPED_TRACE("sql_corpus.txt:" + std::to_string(e.line) + " " + e.name + " (" + e.page + ")");
  exec("SAVEPOINT entry");
  for (const std::string& sql : e.before) exec(sql);
  data::TranslatedSql t;
  try {
    t = data::translateSql(e.sql, data::Catalog(db_));
  } catch (const data::DbError& error) {
    ADD_FAILURE() << "not translated: " << error.what();
  }
  if (!t.sql.empty()) {
    std::vector<std::string> columns;
    std::vector<Row> rows = run(t.sql, t.params, e.params, &columns);
    if (!e.check.empty()) rows = run(e.check, {}, {}, nullptr);
    std::vector<Row> expected = e.rows;
    if (e.anyOrder) {
      std::sort(rows.begin(), rows.end());
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(rowsText(rows), rowsText(expected)) << "SQLite: " << t.sql;
    if (!e.columns.empty()) {
      EXPECT_EQ(columns, e.columns) << "SQLite: " << t.sql;
    }
  }
  exec("ROLLBACK TO entry");
  exec("RELEASE entry");
}

// The pages' catalog looks single columns up in SQLite's parsed schema and lists a
// table's columns only when that cannot answer: every statement comes out the same as
// from the column lists alone.
TEST_P(SqlCorpusTest, ColumnLookUpsTranslateAsTheColumnListsDo) {
  const Entry& e = GetParam();
  ASSERT_TRUE(e.problem.empty()) << e.problem;
  exec("SAVEPOINT entry");
  for (const std::string& sql : e.before) exec(sql);
  std::string probed, listed;
  try {
    probed = data::translateSql(e.sql, data::Catalog(db_)).sql;
    listed = data::translateSql(e.sql, data::Catalog(db_, false)).sql;
  } catch (const data::DbError&) {
  }
  EXPECT_EQ(probed, listed) << "sql_corpus.txt:" << e.line << " " << e.name;
  exec("ROLLBACK TO entry");
  exec("RELEASE entry");
}

INSTANTIATE_TEST_SUITE_P(Pages, SqlCorpusTest, ::testing::ValuesIn(loadCorpus()), testName);

// A value as SQLite's text of it, so that the rows written for SQLite compare: integers
// plainly, a number with a fraction or a whole number stored as a float with ".0".
std::string valueText(const data::Value& v) {
  switch (v.kind) {
    case data::Value::Kind::Null:
      return "<null>";
    case data::Value::Kind::Integer:
      return std::to_string(v.i);
    case data::Value::Kind::Float: {
      char buf[40];
      std::snprintf(buf, sizeof buf, "%.15g", v.d);
      std::string out = buf;
      if (out.find_first_of(".eEin") == std::string::npos) out += ".0";
      return out;
    }
    default:
      return v.s;
  }
}

// The same statements on a depot in PostgreSQL: the same fixture (plain SQL both engines
// run), the statement as the PostgreSQL writer writes it with the depot's catalog, and
// the same rows and column names.
class SqlCorpusOnPostgresTest : public ::testing::TestWithParam<Entry> {
 protected:
  static void SetUpTestSuite() {
    std::ifstream in(kTestsDir / "fixtures" / "sql_corpus_depot.sql");
    ASSERT_TRUE(in) << "cannot read the corpus fixture";
    std::stringstream fixture;
    fixture << in.rdbuf();
    depot_ = new TempDepot("sql_corpus", fixture.str(), true, data::Engine::Postgres);
    db_ = data::openPostgres(depot_->location()).release();
  }
  static void TearDownTestSuite() {
    delete db_;
    db_ = nullptr;
    delete depot_;
    depot_ = nullptr;
  }

  static void exec(const std::string& sql) {
    try {
      db_->exec(sql, "");
    } catch (const data::DbError& error) {
      ADD_FAILURE() << error.what() << " in: " << sql;
    }
  }

  static std::vector<Row> run(const std::string& sql, const std::vector<std::string>& names,
                              const std::vector<Param>& params, std::vector<std::string>* columns) {
    std::vector<Row> rows;
    std::vector<data::Value> values;
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::vector<const Param*> found;
      for (const Param& p : params)
        if (data::foldName(p.name) == data::foldName(names[i])) found.push_back(&p);
      if (found.empty()) {
        ADD_FAILURE() << "no value for parameter " << names[i];
        values.push_back(data::Value::null());
        continue;
      }
      const std::size_t k = std::count_if(names.begin(), names.begin() + i, [&](const std::string& n) {
        return data::foldName(n) == data::foldName(names[i]);
      });
      const Param& value = *found[std::min(k, found.size() - 1)];
      values.push_back(value.integer ? data::Value::integer(std::stoll(value.value)) : data::Value::text(value.value));
    }
    try {
      std::unique_ptr<data::EngineStatement> st = db_->prepare(sql);
      st->bind(values);
      bool named = false;
      while (st->step()) {
        Row row;
        for (int c = 0; c < st->columnCount(); ++c) row.push_back(valueText(st->column(c)));
        rows.push_back(std::move(row));
        if (columns && !named)
          for (int c = 0; c < st->columnCount(); ++c) columns->push_back(st->columnName(c));
        named = true;
      }
      if (columns && !named)
        for (int c = 0; c < st->columnCount(); ++c) columns->push_back(st->columnName(c));
    } catch (const data::DbError& error) {
      ADD_FAILURE() << error.what() << "\nin: " << sql;
    }
    return rows;
  }

  static TempDepot* depot_;
  static data::Connection* db_;
};

TempDepot* SqlCorpusOnPostgresTest::depot_ = nullptr;
data::Connection* SqlCorpusOnPostgresTest::db_ = nullptr;

TEST_P(SqlCorpusOnPostgresTest, TranslatesRunsAndReturnsItsRows) {
  const Entry& e = GetParam();
  ASSERT_TRUE(e.problem.empty()) << e.problem;
  ASSERT_NE(db_, nullptr);
  SCOPED_TRACE("sql_corpus.txt:" + std::to_string(e.line) + " " + e.name + " (" + e.page + ")");
  exec("BEGIN");
  for (const std::string& sql : e.before) exec(sql);
  data::Catalog catalog([](const std::string& table) {
    std::vector<data::Catalog::Column> columns;
    for (data::Connection::ColumnInfo& c : db_->columnsOf(table)) columns.push_back({c.name, c.type});
    return columns;
  });
  data::TranslatedSql t;
  try {
    t = data::translateSql(e.sql, &catalog, data::Engine::Postgres);
  } catch (const data::DbError& error) {
    ADD_FAILURE() << "not translated: " << error.what();
  }
  if (!t.sql.empty()) {
    std::vector<std::string> columns;
    std::vector<Row> rows = run(t.sql, t.params, e.params, &columns);
    if (!e.check.empty()) rows = run(e.checkPostgres.empty() ? e.check : e.checkPostgres, {}, {}, nullptr);
    std::vector<Row> expected = e.rows;
    if (e.anyOrder) {
      std::sort(rows.begin(), rows.end());
      std::sort(expected.begin(), expected.end());
    }
    EXPECT_EQ(rowsText(rows), rowsText(expected)) << "PostgreSQL: " << t.sql;
    if (!e.columns.empty()) {
      EXPECT_EQ(columns, e.columns) << "PostgreSQL: " << t.sql;
    }
  }
  db_->rollback();
}

INSTANTIATE_TEST_SUITE_P(Pages, SqlCorpusOnPostgresTest, ::testing::ValuesIn(loadCorpus()), testName);

}  // namespace
