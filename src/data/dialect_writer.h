// The translator's last stage: writing a parsed statement (dialect_tree.h) as the SQL of
// one engine. One writer (dialect_writer.cpp) keeps the rules listed at the top of
// dialect.cpp for every engine; what it writes differently per engine it asks a SqlStyle:
// dialect_sqlite.cpp for SQLite, dialect_postgres.cpp for PostgreSQL.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/dialect.h"
#include "data/dialect_tree.h"

namespace data::dialect {

// How one engine writes the parts of a statement that differ between engines.
class SqlStyle {
 public:
  virtual ~SqlStyle() = default;

  // An alias, or the name of a column a statement adds (ALTER TABLE ... ADD).
  virtual std::string name(std::string_view name) const = 0;
  // A table, written as the page wrote it without ".db".
  virtual std::string tableName(std::string_view table) const = 0;
  // A column of one of `tables` (folded names, nearest first; the column may belong to
  // none of them, e.g. a result column of a subquery).
  virtual std::string columnName(std::string_view column, const std::vector<std::string>& tables,
                                 const Catalog* catalog) const = 0;
  // What follows a bare column in a select list (" AS ..." or nothing), so that the result
  // column is named as on SQLite.
  virtual std::string resultName(std::string_view column) const { return {}; }
  // An ORDER BY or GROUP BY name that means the result column `declared`, written `written`.
  virtual std::string aliasReference(std::string_view written, std::string_view declared) const = 0;
  // Whether the commas of a FROM list that also has JOINs are written CROSS JOIN, so that
  // an ON may name a table before a comma (PostgreSQL binds JOIN tighter than a comma).
  virtual bool crossJoinForComma() const { return false; }
  // Whether a SELECT DISTINCT ordered by a text collation has it on its text columns
  // (PostgreSQL orders DISTINCT rows only by expressions of the select list).
  virtual bool collatesDistinctItems() const { return false; }
  // What follows a subquery in FROM that has no alias (PostgreSQL wants one).
  virtual std::string subqueryAlias(std::size_t position) const { return {}; }
  // The type of a column that ALTER TABLE adds, from the dialect's type words.
  virtual std::string columnType(const std::string& type) const = 0;

  // A string literal of the value.
  virtual std::string literal(std::string_view value) const = 0;
  // The n-th parameter (1-based).
  virtual std::string placeholder(int n) const = 0;
  // CURRENT_DATE, CURRENT_TIME, CURRENT_TIMESTAMP ("date", "time", "datetime"): the
  // program's local time, as ISO text.
  virtual std::string now(std::string_view kind) const = 0;

  // The null-safe "<>" with blanks around it: " IS NOT ", " IS DISTINCT FROM ".
  virtual const char* nullSafeNotEqual() const = 0;
  // The value an unknown truth counts as under NOT: "0", "false".
  virtual const char* unknownAsFalse() const = 0;
  // The weakest operand a comparison takes without parentheses (the writer's precedence
  // numbers); 0 where comparisons chain as on SQLite.
  virtual int comparisonOperandPrecedence() const { return 0; }
  // Whether the engine compares a string with a number column by the column's type
  // itself (SQLite); otherwise the writer writes such a comparison as SQLite decides it.
  virtual bool comparesByAffinity() const { return true; }
  // Whether a SELECT DISTINCT of one column of one table without ORDER BY is given the
  // order SQLite answers it in: SQLite reads such a list (the class choices of a form) from
  // the index on the column, in byte order with blanks first; PostgreSQL keeps no order.
  virtual bool ordersDistinctColumn() const { return false; }

  struct Operand {
    std::string sql;  // as written
    bool string;      // a string literal
    bool param;       // a parameter (its kind is known only when a value is bound)
  };
  // What a "+" chain gives for certain: a whole number when every operand is one, a
  // number when every operand is a number, else unknown (text, or numbers by the row).
  enum class Sum { Unknown, Integer, Real };
  // A "+" chain (plus) or a "||" chain of operands in order, folded from the left; `sum`
  // says what a "+" chain gives for certain.
  virtual std::string chain(bool plus, const std::vector<Operand>& operands, Sum sum) const = 0;
  // An operand where text is wanted (LIKE, upper/lower, cast to char, compared with ''):
  // numbers become their text as the pages show it.
  virtual std::string text(const std::string& sql, bool string) const { return sql; }
  // What follows a LIKE without ESCAPE, so that "\" is an ordinary character.
  virtual std::string noEscape() const { return {}; }
  // A function of the dialect by its folded name (upper, count, ...).
  virtual std::string function(const std::string& name) const { return name; }
  // A parameter stored into a number column (INSERT ... VALUES, UPDATE ... SET): an engine
  // whose number columns hold only numbers refuses text that is no number here, rather
  // than storing a blank in its place.
  virtual std::string storedNumber(const std::string& sql, bool integer) const { return sql; }
  // A value compared with ASCII letters in any case: `marked` is the side that says
  // COLLATE NOCASE, the other is the value it is compared with (SQLite applies the
  // collation of either side to the comparison, and to an index kept with it).
  virtual std::string caseless(const std::string& sql, bool marked) const {
    return marked ? sql + " COLLATE NOCASE" : sql;
  }
  // cast(x as integer) or cast(x as float).
  virtual std::string castNumber(const std::string& sql, bool integer) const = 0;
  // One ORDER BY term: the written term, its direction; `text` when it is text for
  // certain (only text is ordered by the catalog's text collation).
  virtual std::string orderTerm(const std::string& sql, bool descending, bool text,
                                const Catalog* catalog) const = 0;
};

// Writes a parsed statement in the style of one engine.
TranslatedSql writeStatement(const Statement& statement, const Catalog* catalog, const SqlStyle& style);

// The SQLite statement and the PostgreSQL statement for a parsed legacy statement. With a
// catalog, bare column names that several joined tables share are qualified by what it
// knows, and ORDER BY terms take its text collation; without one, by what the statement
// itself shows.
TranslatedSql writeSqlite(const Statement& statement, const Catalog* catalog);
TranslatedSql writePostgres(const Statement& statement, const Catalog* catalog);

// "dd-mm-yyyy" -> "yyyy-mm-dd"; "dd-mm-yyyy hh:mm[:ss]" -> "yyyy-mm-dd hh:mm:ss".
// Anything else, or a day that the month does not have, gives nothing.
std::optional<std::string> isoFromLegacyDate(std::string_view text);

}  // namespace data::dialect
