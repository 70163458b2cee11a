// How the translator writes PostgreSQL (dialect_writer.h), so that a statement means on a
// depot in PostgreSQL what it means on SQLite:
//   - every name is quoted. Tables are in lower case; a column is written as the depot
//     declares it (the catalog knows "RFID", "Hjem_antal", "lærer"), as PostgreSQL's
//     quoted names match by exact spelling and SQLite's match in any letter case (a
//     result column that is a column is then named as declared, as on SQLite);
//   - a FROM list that mixes commas and JOINs has CROSS JOIN for its commas, so that a
//     join's ON may name a table before the comma, as SQLite allows;
//   - "+" is wm_add over wm_v values (each value tagged as number or text, per row; a
//     chain of numbers is a number again; a parameter comes tagged by the engine) and
//     "||" wm_cat over wm_text values (sql_functions_postgres.cpp); upper and lower are
//     wm_upper and wm_lower, which fold exactly the letters SQLite's do;
//   - the null-safe "<>" is IS DISTINCT FROM; numbers are text where text is wanted (LIKE,
//     upper, cast to char, comparison with ''); LIKE has no escape character unless the
//     statement names one, as on SQLite;
//   - casts to numbers are wm_int and wm_real, which read text as SQLite does;
//   - CURRENT_DATE and its kin are the program's own local time, written as ISO text;
//   - ORDER BY puts blanks (NULL) first as SQLite does, and orders text for Danish with
//     the ICU collation the catalog names.
#include <ctime>

#include "data/db.h"
#include "data/dialect_tokens.h"
#include "data/dialect_writer.h"

namespace data::dialect {
namespace {

// How SQLite's writer spells a name: ASCII letters as written, letters beyond ASCII in
// lower case; the result columns and aliases get the same names on both engines.
std::string sqliteSpelling(std::string_view name) {
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) return foldLetters(name, true);
  return std::string(name);
}

std::string quoted(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// The writer's precedence of "+" and "-": comparisons take nothing weaker unparenthesised.
constexpr int kAdditive = 7;

class PostgresStyle : public SqlStyle {
 public:
  std::string name(std::string_view name) const override { return quoted(sqliteSpelling(name)); }
  std::string tableName(std::string_view table) const override { return quoted(foldLetters(table, true)); }
  std::string columnName(std::string_view column, const std::vector<std::string>& tables,
                         const Catalog* catalog) const override {
    if (catalog)
      for (const std::string& table : tables) {
        std::string declared = catalog->columnName(table, column);
        if (!declared.empty()) return quoted(declared);
      }
    return quoted(sqliteSpelling(column));
  }
  std::string aliasReference(std::string_view, std::string_view declared) const override {
    return quoted(sqliteSpelling(declared));
  }
  bool crossJoinForComma() const override { return true; }
  bool collatesDistinctItems() const override { return true; }
  bool comparesByAffinity() const override { return false; }
  bool ordersDistinctColumn() const override { return true; }
  std::string subqueryAlias(std::size_t position) const override {
    return " AS wm_from" + std::to_string(position + 1);
  }
  std::string columnType(const std::string& type) const override {
    switch (fieldKindOfDeclType(type)) {
      case FieldKind::Integer: return "bigint";
      case FieldKind::Float: return "double precision";
      case FieldKind::Date: return "wm_date";
      case FieldKind::DateTime: return "wm_datetime";
      case FieldKind::Boolean: return "wm_boolean";
      case FieldKind::Blob: return "bytea";
      default: return "text COLLATE \"C\"";
    }
  }

  // PostgreSQL text cannot hold a NUL byte: it stands as U+FFFF, a character no text of
  // the depot holds, so such a value still equals nothing stored (as on SQLite).
  std::string literal(std::string_view value) const override {
    std::string out = "'";
    for (char c : value) {
      if (c == '\0') {
        out += "\xEF\xBF\xBF";
        continue;
      }
      if (c == '\'') out += '\'';
      out += c;
    }
    return out + "'";
  }
  std::string placeholder(int n) const override { return "$" + std::to_string(n); }
  std::string now(std::string_view kind) const override {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[24];
    const char* format = kind == "date" ? "%Y-%m-%d" : kind == "time" ? "%H:%M:%S" : "%Y-%m-%d %H:%M:%S";
    std::strftime(buf, sizeof buf, format, &tm);
    return literal(buf);
  }
  const char* nullSafeNotEqual() const override { return " IS DISTINCT FROM "; }
  const char* unknownAsFalse() const override { return "false"; }
  int comparisonOperandPrecedence() const override { return kAdditive; }

  // A parameter of a "+" chain is bound already tagged (wm_operand, engine_postgres.cpp).
  // wm_add gives text; a chain of numbers is a number again, as on SQLite, so that it
  // compares, orders and is stored as one.
  std::string chain(bool plus, const std::vector<Operand>& operands, Sum sum) const override {
    std::string out = plus ? "wm_add(VARIADIC ARRAY[" : "wm_cat(VARIADIC ARRAY[";
    for (std::size_t i = 0; i < operands.size(); ++i) {
      if (i) out += ", ";
      if (plus && operands[i].param) {
        out += operands[i].sql + "::wm_operand";
        continue;
      }
      const std::string sql = operands[i].string ? operands[i].sql + "::text" : operands[i].sql;
      out += (plus ? "wm_v(" : "wm_text(") + sql + ")";
    }
    out += "]::text[])";
    if (sum == Sum::Integer) return "CAST(" + out + " AS bigint)";
    if (sum == Sum::Real) return "CAST(" + out + " AS double precision)";
    return out;
  }
  std::string text(const std::string& sql, bool string) const override {
    return string ? sql : "wm_text(" + sql + ")";
  }
  std::string noEscape() const override { return " ESCAPE ''"; }
  std::string function(const std::string& name) const override {
    if (name == "upper") return "wm_upper";
    if (name == "lower") return "wm_lower";
    if (name == "instr") return "strpos";  // the same 1-based place, 0 when not found
    if (name == "typeof") return "wm_typeof";
    return name;
  }
  // Both sides of a comparison lowered where only ASCII letters change (the "C" collation).
  std::string caseless(const std::string& sql, bool) const override {
    return "lower(CAST(" + sql + " AS text) COLLATE \"C\")";
  }
  // The value as text cast by the column's type: text that is no number fails the
  // statement (nothing is written) instead of becoming a blank, as a comparison makes it.
  std::string storedNumber(const std::string& sql, bool integer) const override {
    return "CAST(NULLIF(" + sql + "::text, '') AS " + (integer ? "bigint)" : "double precision)");
  }
  // SQLite's casts, which never fail (sql_functions_postgres.cpp).
  std::string castNumber(const std::string& sql, bool integer) const override {
    return (integer ? "wm_int(" : "wm_real(") + sql + ")";
  }
  std::string orderTerm(const std::string& sql, bool descending, bool text, const Catalog* catalog) const override {
    std::string out = sql;
    if (text && catalog && !catalog->textOrder().empty()) out += " COLLATE " + catalog->textOrder();
    return out + (descending ? " DESC NULLS LAST" : " NULLS FIRST");
  }
};

}  // namespace

TranslatedSql writePostgres(const Statement& statement, const Catalog* catalog) {
  static const PostgresStyle style;
  return writeStatement(statement, catalog, style);
}

}  // namespace data::dialect
