// How the translator writes SQLite (dialect_writer.h): names as SQLite identifiers, "+"
// and "||" as the depot's functions wm_add and wm_cat (sql_functions.cpp), the null-safe
// "<>" as IS NOT, "now" as SQLite's local time, and ORDER BY with the catalog's collation.
#include <sqlite3.h>

#include "data/dialect_tokens.h"
#include "data/dialect_writer.h"

namespace data::dialect {
namespace {

// A name as SQLite reads it: bare when it is a plain ASCII word that SQLite does not
// reserve, else in double quotes. SQLite matches names ignoring ASCII case only, so a
// name with letters beyond ASCII is written in lower case (LÆRER, Lærer -> "lærer").
std::string identifier(std::string_view name) {
  bool ascii = true;
  for (char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) ascii = false;
  std::string folded = ascii ? std::string(name) : foldLetters(name, true);
  bool plain = !folded.empty() && !(folded[0] >= '0' && folded[0] <= '9');
  for (char c : folded) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) plain = false;
  }
  if (plain && sqlite3_keyword_check(folded.data(), static_cast<int>(folded.size())) == 0)
    return folded;
  std::string out = "\"";
  for (char c : folded) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

class SqliteStyle : public SqlStyle {
 public:
  std::string name(std::string_view name) const override { return identifier(name); }
  std::string tableName(std::string_view table) const override { return identifier(foldLetters(table, true)); }
  std::string columnName(std::string_view column, const std::vector<std::string>&, const Catalog*) const override {
    return identifier(column);
  }
  std::string aliasReference(std::string_view written, std::string_view) const override {
    return identifier(written);
  }
  std::string columnType(const std::string& type) const override { return type; }

  // A NUL byte cannot stand inside SQL text, so it is spliced in as char(0): the value
  // stays exactly the text it was.
  std::string literal(std::string_view value) const override {
    std::string out = "'";
    bool spliced = false;
    for (char c : value) {
      if (c == '\0') {
        out += "'||char(0)||'";
        spliced = true;
        continue;
      }
      if (c == '\'') out += '\'';
      out += c;
    }
    out += "'";
    return spliced ? "(" + out + ")" : out;
  }
  std::string placeholder(int) const override { return "?"; }
  std::string now(std::string_view kind) const override { return std::string(kind) + "('now', 'localtime')"; }
  const char* nullSafeNotEqual() const override { return " IS NOT "; }
  const char* unknownAsFalse() const override { return "0"; }

  // wm_add(a, b, c, ...): one call for the whole chain. A chain longer than SQLite lets
  // one call take is folded in parts: fn(fn(first part), rest of the operands).
  std::string chain(bool plus, const std::vector<Operand>& operands, Sum) const override {
    return fold(plus ? "wm_add(" : "wm_cat(", operands, operands.size());
  }
  std::string castNumber(const std::string& sql, bool integer) const override {
    return "CAST(" + sql + (integer ? " AS INTEGER)" : " AS REAL)");
  }
  std::string orderTerm(const std::string& sql, bool descending, bool, const Catalog* catalog) const override {
    std::string out = sql;
    if (catalog && !catalog->textOrder().empty()) out += " COLLATE " + catalog->textOrder();
    if (descending) out += " DESC";
    return out;
  }

 private:
  static std::string fold(const char* fn, const std::vector<Operand>& operands, std::size_t n) {
    constexpr std::size_t kMostArguments = 100;
    std::string out = fn;
    std::size_t first = 0;
    if (n > kMostArguments) {
      first = n - (kMostArguments - 1);
      out += fold(fn, operands, first);
    }
    for (std::size_t i = first; i < n; ++i) {
      if (i > 0) out += ", ";
      out += operands[i].sql;
    }
    return out + ")";
  }
};

}  // namespace

TranslatedSql writeSqlite(const Statement& statement, const Catalog* catalog) {
  static const SqliteStyle style;
  return writeStatement(statement, catalog, style);
}

}  // namespace data::dialect
