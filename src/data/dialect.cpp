// The SQL dialect translator. The pages compose their statements in the dialect of the
// depot's old desktop engine; the translator reads such a statement as a whole and writes
// the SQLite statement that means the same on our store. It is three stages, each in its
// own file:
//   dialect_tokens.{h,cpp}   the tokenizer (pure, table-driven) and the reserved words
//   dialect_tree.h           the small tree a statement is parsed into;
//   dialect_parser.cpp       the recursive-descent parser that builds it
//   dialect_writer.{h,cpp}   writing the tree out, one writer for every engine, with
//                            what differs per engine in dialect_sqlite.cpp and
//                            dialect_postgres.cpp
// This file holds the rules the writer follows (below), the Catalog, which reads a
// connection's list of tables, and translateSql, which runs the stages in turn.
//
// Names and strings
//   - A double-quoted token is a table or column name where the dialect puts names: after
//     FROM, JOIN, UPDATE, INTO and ALTER TABLE, in from-lists, before a "." ("elev2.db".x)
//     and after one (elev2."postnr og by"). Anywhere else it is a string literal and comes
//     out single-quoted ("1a" -> '1a', "a""b" -> 'a"b'). Single-quoted strings stay literals.
//   - Table names lose a ".db" suffix in any letter case, bare or quoted, and are written in
//     lower case: Bog2.DB -> bog2, "hold2win.DB" -> hold2win, "elev2.db".elevnr ->
//     elev2.elevnr. Only a "db" after a table name is dropped: hold2win.fag stays
//     table.column.
//   - Names that are not plain ASCII words, or that SQLite reserves, are written as SQLite
//     identifiers in double quotes ("lærer", "postnr og by"); a name with letters beyond
//     ASCII is written in lower case (LÆRER -> "lærer"), since SQLite folds only ASCII.
//   - A qualifier that names a table the statement has given an alias is replaced by the
//     alias (elev2.fornavn over "elev2 e" becomes e.fornavn).
//   - A bare column that several tables of one SELECT have is ambiguous to SQLite. In ORDER
//     BY and GROUP BY it first means a result column of that name (an alias, or t.name in
//     the select list). Otherwise it is qualified with the last table of the FROM list that
//     has it, skipping the optional side of a LEFT JOIN. The tables an inner join equates
//     agree anyway; the next-year lists name `lærer` bare over holdmidl and holdfremtid
//     and mean the class's teachers, so a depot whose holdmidl has a `lærer` of its own
//     still finds them in holdfremtid, the later table. Which tables have a column the
//     Catalog says; without one, the tables the statement itself names it with
//     (`where bognummer="1" and bog2.bognummer=ud2.bognummer`).
//
// Operators and values
//   - "+" adds when both operands are numbers and concatenates otherwise; that is only
//     known per row, so it becomes wm_add(a, b) (sql_functions.cpp), a chain a+b+c one
//     call wm_add(a, b, c) that folds from the left. "||" becomes wm_cat(a, b), a chain
//     likewise one call. True/False become 1/0. cast(x as char(n)) becomes wm_char(x, n), the
//     text of x cut to n characters; casts to integer or float types become SQLite casts.
//   - Every ":name" becomes "?" and its name is listed in order; a name used twice is two
//     parameters.
//
// Blank versus null (one rule for every page). Blank text is stored as NULL, so `is null`
// keeps its meaning. A blank value is empty text for "+" (see wm_add) and equals empty
// text: `x = ""` becomes coalesce(x, '') = '' (the same for <>). Any other positive test
// on a blank (=, <, LIKE, IN, BETWEEN) is false, and its negation is true: `a <> b`
// becomes `a IS NOT b`; NOT p, NOT LIKE, NOT IN and NOT BETWEEN become NOT coalesce(p, 0).
// So `not redigeret="SL"` holds for a blank redigeret, `titel <> :kode` holds for a blank
// titel, and `upper(b.titel) like "%x%"` still fails for a blank titel (the title search
// adds `or b.titel is null` itself). Plain `col = value` is written as is, so SQLite can
// still use an index for it.
//
// Dates are stored as ISO text ('YYYY-MM-DD', date-times 'YYYY-MM-DD HH:MM:SS'), which
// sorts and compares correctly as text. The pages write dates as "dd-mm-yyyy"; a string
// literal that is exactly such a date (optionally with " hh:mm[:ss]") becomes ISO where it
// is compared with something (=, <>, <, <=, >, >=, IN, BETWEEN) or assigned (UPDATE SET,
// INSERT VALUES): `uddato = "01-01-1990"` -> `uddato = '1990-01-01'`. Literals elsewhere
// (LIKE patterns, select lists, concatenations) stay text. CURRENT_DATE, CURRENT_TIME and
// CURRENT_TIMESTAMP become SQLite's local date, time and date-time. Parameter values are
// the query layer's to bind; a date among them must be ISO text. Columns that keep a date
// as the text a page typed (reservation.uddato and hjemdato, webbestil_elev.Slutdato) are
// text to SQLite; a statement must not compare them with a date literal.
#include "data/dialect.h"

#include <sqlite3.h>

#include "data/db.h"

#include "data/dialect_tokens.h"
#include "data/dialect_tree.h"
#include "data/dialect_writer.h"
#include "data/error.h"

namespace data {

using dialect::foldLetters;

std::string foldName(std::string_view name) { return foldLetters(name, true); }

Catalog::Probed probeSqliteColumn(sqlite3* db, const std::string& table, const std::string& column) {
  bool ascii = true;
  for (unsigned char c : column) ascii = ascii && c < 0x80;
  if (!ascii || sqlite3_stricmp(column.c_str(), "rowid") == 0 || sqlite3_stricmp(column.c_str(), "oid") == 0 ||
      sqlite3_stricmp(column.c_str(), "_rowid_") == 0)
    return {};
  bool tableFound = false;
  for (const char* schema : {"main", "temp"}) {
    const char* type = nullptr;
    if (sqlite3_table_column_metadata(db, schema, table.c_str(), column.c_str(), &type, nullptr, nullptr, nullptr,
                                      nullptr) == SQLITE_OK)
      return {Catalog::Probed::Present, type ? type : ""};
    tableFound = tableFound || sqlite3_table_column_metadata(db, schema, table.c_str(), nullptr, nullptr, nullptr,
                                                             nullptr, nullptr, nullptr) == SQLITE_OK;
  }
  if (tableFound) return {Catalog::Probed::Absent, ""};
  return {};
}

Catalog::Catalog(sqlite3* db, bool probe)
    : loader_([db](const std::string& table) {
        static constexpr const char* kSql =
            "SELECT name, type FROM pragma_table_info(?1, 'main') UNION ALL "
            "SELECT name, type FROM pragma_table_info(?1, 'temp')";
        std::vector<Column> out;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, kSql, -1, &stmt, nullptr) != SQLITE_OK)
          throw DbError(std::string("Cannot read the depot's tables: ") + sqlite3_errmsg(db));
        sqlite3_bind_text(stmt, 1, table.data(), static_cast<int>(table.size()), SQLITE_STATIC);
        int rc;
        auto text = [&](int i) {
          const unsigned char* s = sqlite3_column_text(stmt, i);
          return std::string(s ? reinterpret_cast<const char*>(s) : "",
                             static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
        };
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) out.push_back({text(0), text(1)});
        sqlite3_finalize(stmt);
        if (rc != SQLITE_DONE) throw DbError(std::string("Cannot read the depot's tables: ") + sqlite3_errmsg(db));
        return out;
      }) {
  if (probe) probe_ = [db](const std::string& table, const std::string& column) {
    return probeSqliteColumn(db, table, column);
  };
}

void Catalog::addColumn(std::string_view table, std::string_view column, std::string type) {
  columns_[foldName(table)][foldName(column)] = Column{std::string(column), std::move(type)};
}

const Catalog::Column* Catalog::find(std::string_view table, std::string_view column) const {
  std::string key = foldName(table);
  if (loader_ && read_.insert(key).second)
    for (Column& c : loader_(key)) {
      const std::string folded = foldName(c.name);
      columns_[key].emplace(folded, std::move(c));
    }
  auto it = columns_.find(key);
  if (it == columns_.end()) return nullptr;
  auto col = it->second.find(foldName(column));
  return col == it->second.end() ? nullptr : &col->second;
}

Catalog::Probed Catalog::probe(std::string_view table, std::string_view column) const {
  if (!probe_ || read_.count(foldName(table))) return {};
  std::string key = std::string(table) + '\n' + std::string(column);
  auto it = probed_.find(key);
  if (it != probed_.end()) return it->second;
  Probed answer = probe_(std::string(table), std::string(column));
  if (answer.state != Probed::Unknown) probed_.emplace(std::move(key), answer);
  return answer;
}

bool Catalog::hasColumn(std::string_view table, std::string_view column) const {
  const Probed probed = probe(table, column);
  if (probed.state != Probed::Unknown) return probed.state == Probed::Present;
  return find(table, column) != nullptr;
}

std::string Catalog::columnName(std::string_view table, std::string_view column) const {
  const Column* c = find(table, column);
  return c ? c->name : std::string();
}

std::string Catalog::columnType(std::string_view table, std::string_view column) const {
  const Probed probed = probe(table, column);
  if (probed.state != Probed::Unknown) return probed.type;
  const Column* c = find(table, column);
  return c ? c->type : std::string();
}

TranslatedSql translateSql(std::string_view legacy) {
  return dialect::writeSqlite(dialect::parseStatement(legacy), nullptr);
}

TranslatedSql translateSql(std::string_view legacy, const Catalog& catalog) {
  return dialect::writeSqlite(dialect::parseStatement(legacy), &catalog);
}

TranslatedSql translateSql(std::string_view legacy, const Catalog* catalog, Engine engine) {
  const dialect::Statement statement = dialect::parseStatement(legacy);
  return engine == Engine::Postgres ? dialect::writePostgres(statement, catalog)
                                    : dialect::writeSqlite(statement, catalog);
}

}  // namespace data
