// The depot's pages compose SQL in the legacy dialect of the desktop system's engine
// (double-quoted strings, "+" for concatenation, table names with ".DB", True/False,
// cast(x as char(n)), ...). translateSql reads such a statement as a whole and writes
// the statement that means the same on our store: SQLite's SQL, or PostgreSQL's.
#pragma once
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace data {

enum class Engine;

struct TranslatedSql {
  std::string sql;                  // the engine's text; every legacy ":name" became a "?"
                                    // (SQLite) or "$n" (PostgreSQL) in order
  std::vector<std::string> params;  // the names of those "?" in order; a name used twice is twice
};

// Which columns each table of a depot has. The translator needs it for a bare column name
// that two joined tables both have (`where bognummer="520850"` over bog2 and ud2), which
// is ambiguous to the engines, and on PostgreSQL for the spelling a column is declared
// with ("RFID") and whether an ORDER BY term is text.
class Catalog {
 public:
  // A table's columns in order, each with its declared type word (INTEGER, REAL, TEXT,
  // BLOB, DATE, DATETIME, BOOLEAN); empty when there is no such table. Throws DbError.
  struct Column {
    std::string name;
    std::string type;
  };
  using Loader = std::function<std::vector<Column>(const std::string& table)>;

  Catalog() = default;  // knows the tables added to it
  // Knows the tables the loader reads (the depot's and the connection's scratch tables),
  // each read the first time it is asked about, so a statement that needs no catalog
  // costs nothing and one join reads only its own tables. Make a new one after a table
  // changes. Throws DbError from hasColumn when the schema cannot be read.
  explicit Catalog(Loader loader) : loader_(std::move(loader)) {}
  // The same, with a cheaper look-up of one column: whether the table has the column as
  // named, and its declared type, when the engine can tell from memory; Unknown sends the
  // question to the loader. Only a column's spelling (columnName) always asks the loader.
  struct Probed {
    enum State { Unknown, Absent, Present } state = Unknown;
    std::string type;
  };
  using Probe = std::function<Probed(const std::string& table, const std::string& column)>;
  Catalog(Loader loader, Probe probe) : loader_(std::move(loader)), probe_(std::move(probe)) {}
  // The tables of a SQLite connection (main and temp schema); with `probe`, single columns
  // are looked up in SQLite's parsed schema (probeSqliteColumn).
  explicit Catalog(sqlite3* db, bool probe = true);

  void addColumn(std::string_view table, std::string_view column, std::string type = {});
  bool hasColumn(std::string_view table, std::string_view column) const;
  // The column as its table declares it ("RFID" for rfid); empty when it has none.
  std::string columnName(std::string_view table, std::string_view column) const;
  // Its declared type word; empty when unknown.
  std::string columnType(std::string_view table, std::string_view column) const;

  // A collation the connection has for ordering text (data/collation.h); when set, ORDER
  // BY terms are written with it (on SQLite every term, as it collates only text against
  // text; on PostgreSQL the terms that are text for certain).
  void setTextOrder(std::string collation) { textOrder_ = std::move(collation); }
  const std::string& textOrder() const { return textOrder_; }

 private:
  const Column* find(std::string_view table, std::string_view column) const;
  // The probe's answer, remembered; Unknown without a probe or once the loader read the table.
  Probed probe(std::string_view table, std::string_view column) const;

  Loader loader_;                                                 // empty: only added tables
  Probe probe_;                                                   // empty: the loader only
  mutable std::map<std::string, Probed> probed_;                  // "table\ncolumn" as asked
  mutable std::set<std::string> read_;                            // tables read by the loader
  mutable std::map<std::string, std::map<std::string, Column>> columns_;  // folded names
  std::string textOrder_;
};

// Whether a table or scratch table of a SQLite connection has a column, from the schema
// SQLite holds in memory: a few hash look-ups, where listing a table's columns prepares a
// statement over all of them. Unknown where SQLite's answer could differ from the
// catalog's: views, the row key's names, and names with letters beyond ASCII (SQLite
// matches names in ASCII case only, the catalog also in the case of Danish letters).
Catalog::Probed probeSqliteColumn(sqlite3* db, const std::string& table, const std::string& column);

// The key under which table and column names are compared: ASCII letters and the
// Latin-1 letters À..Þ (UTF-8) in lower case, everything else unchanged.
// foldName("Lærer") == foldName("LÆRER") == "lærer".
std::string foldName(std::string_view name);

// Translates one legacy statement into SQLite's SQL. Throws DbError with a readable
// message when the text is not a statement of the dialect.
TranslatedSql translateSql(std::string_view legacy);

// As above; bare column names that several tables of a join share are qualified by
// what the catalog knows (the rule is in dialect.cpp's header).
TranslatedSql translateSql(std::string_view legacy, const Catalog& catalog);

// The same statement for either engine; catalog may be null.
TranslatedSql translateSql(std::string_view legacy, const Catalog* catalog, Engine engine);

}  // namespace data
