// The depot's pages compose SQL in the legacy dialect of the desktop system's engine
// (double-quoted strings, "+" for concatenation, table names with ".DB", True/False,
// cast(x as char(n)), ...). translateSql reads such a statement as a whole and writes
// the SQLite statement that means the same on our store.
#pragma once
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace data {

struct TranslatedSql {
  std::string sql;                  // SQLite text; every legacy ":name" became a "?" in order
  std::vector<std::string> params;  // the names of those "?" in order; a name used twice is twice
};

// Which columns each table of a depot has. The translator needs it for one thing only: a
// bare column name that two joined tables both have (`where bognummer="520850"` over bog2
// and ud2) is ambiguous to SQLite, and the catalog tells which tables have it.
class Catalog {
 public:
  Catalog() = default;  // knows the tables added to it
  // Knows the tables of a connection (main and temp schema), each read the first time it
  // is asked about, so a statement that needs no catalog costs nothing and one join reads
  // only its own tables. Make a new one after a table changes. Throws DbError from
  // hasColumn when the schema cannot be read.
  explicit Catalog(sqlite3* db) : db_(db) {}

  void addColumn(std::string_view table, std::string_view column);
  bool hasColumn(std::string_view table, std::string_view column) const;

  // A collation the connection has for ordering text (data/collation.h); when set, every
  // ORDER BY term is written with it. Numbers keep their order: SQLite collates only
  // text against text.
  void setTextOrder(std::string collation) { textOrder_ = std::move(collation); }
  const std::string& textOrder() const { return textOrder_; }

 private:
  void load(const std::string& table) const;

  sqlite3* db_ = nullptr;                                         // null: only added tables
  mutable std::set<std::string> read_;                            // tables read from db_
  mutable std::map<std::string, std::set<std::string>> columns_;  // folded names
  std::string textOrder_;
};

// The key under which table and column names are compared: ASCII letters and the
// Latin-1 letters À..Þ (UTF-8) in lower case, everything else unchanged.
// foldName("Lærer") == foldName("LÆRER") == "lærer".
std::string foldName(std::string_view name);

// Translates one legacy statement. Throws DbError with a readable message when the
// text is not a statement of the dialect.
TranslatedSql translateSql(std::string_view legacy);

// As above; bare column names that several tables of a join share are qualified by
// what the catalog knows (the rule is in dialect.cpp's header).
TranslatedSql translateSql(std::string_view legacy, const Catalog& catalog);

}  // namespace data
