// The translator's writer, shared by the engines: it walks a parsed statement
// (dialect_tree.h) and writes it out, keeping every rule of dialect.cpp's header (names,
// the blank-versus-null rule, legacy date literals, "+" and "||", qualified columns of
// joins). What differs between the engines — how a name, a literal, a parameter, "now",
// a null-safe "<>", a "+" chain, a cast or an ORDER BY term is written — it asks the
// engine's SqlStyle (dialect_sqlite.cpp, dialect_postgres.cpp).
#include <algorithm>
#include <cctype>
#include <optional>
#include <set>

#include "data/dialect_tokens.h"
#include "data/dialect_writer.h"
#include "data/error.h"

namespace data::dialect {
namespace {

bool digitsAt(std::string_view s, std::size_t pos, std::size_t count) {
  for (std::size_t i = pos; i < pos + count; ++i)
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  return true;
}

int numberAt(std::string_view s, std::size_t pos, std::size_t count) {
  int v = 0;
  for (std::size_t i = pos; i < pos + count; ++i) v = v * 10 + (s[i] - '0');
  return v;
}

// "dd-mm-yyyy" -> "yyyy-mm-dd"; "dd-mm-yyyy hh:mm[:ss]" -> "yyyy-mm-dd hh:mm:ss".
// Anything else, or a day that the month does not have, gives nothing.
std::optional<std::string> legacyDateAsIso(std::string_view s) {
  if (s.size() != 10 && s.size() != 16 && s.size() != 19) return std::nullopt;
  if (!digitsAt(s, 0, 2) || s[2] != '-' || !digitsAt(s, 3, 2) || s[5] != '-' || !digitsAt(s, 6, 4))
    return std::nullopt;
  const int day = numberAt(s, 0, 2), month = numberAt(s, 3, 2), year = numberAt(s, 6, 4);
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return std::nullopt;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return std::nullopt;
  std::string iso = std::string(s.substr(6, 4)) + "-" + std::string(s.substr(3, 2)) + "-" +
                    std::string(s.substr(0, 2));
  if (s.size() == 10) return iso;
  if (s[10] != ' ' || !digitsAt(s, 11, 2) || s[13] != ':' || !digitsAt(s, 14, 2))
    return std::nullopt;
  if (numberAt(s, 11, 2) > 23 || numberAt(s, 14, 2) > 59) return std::nullopt;
  std::string seconds = "00";
  if (s.size() == 19) {
    if (s[16] != ':' || !digitsAt(s, 17, 2) || numberAt(s, 17, 2) > 59) return std::nullopt;
    seconds = std::string(s.substr(17, 2));
  }
  return iso + " " + std::string(s.substr(11, 5)) + ":" + seconds;
}

// Precedence of what is written, in SQLite's order; a child weaker than its place needs
// parentheses.
constexpr int kPrecOr = 1, kPrecAnd = 2, kPrecNot = 3, kPrecEquality = 4, kPrecRelational = 5,
              kPrecAdditive = 7, kPrecMultiplicative = 8, kPrecUnary = 10, kPrecPrimary = 11;

// CAST target types of the dialect and what they become.
enum class CastTo { Text, Integer, Real, Date };
struct CastEntry {
  std::string_view type;
  CastTo to;
};
constexpr CastEntry kCastTypes[] = {
    {"CHAR", CastTo::Text},       // char(n): the text cut to n characters
    {"VARCHAR", CastTo::Text},    // as char
    {"CHARACTER", CastTo::Text},  // as char
    {"INTEGER", CastTo::Integer}, {"INT", CastTo::Integer},     {"SMALLINT", CastTo::Integer},
    {"BIGINT", CastTo::Integer},  {"BOOLEAN", CastTo::Integer},  // booleans are stored as 0/1
    {"FLOAT", CastTo::Real},      {"DOUBLE", CastTo::Real},     {"DOUBLE PRECISION", CastTo::Real},
    {"REAL", CastTo::Real},       {"NUMERIC", CastTo::Real},    {"DECIMAL", CastTo::Real},
    {"MONEY", CastTo::Real},      {"DATE", CastTo::Date},  // dates are ISO text already
    {"TIME", CastTo::Date},       {"TIMESTAMP", CastTo::Date},
};

enum class Clause { Other, GroupBy, OrderBy };

// One SELECT's tables, as the expressions inside it may name them.
struct Scope {
  struct Source {
    std::string tableKey;         // folded table name; empty for a subquery
    std::string refKey;           // folded alias, or the table key
    std::string ref;              // how SQL written here names it: the alias or the table
    bool optional;                // the nullable side of an outer join
    std::set<std::string> named;  // folded columns the statement names as ref.column
  };
  std::vector<Source> sources;
  const Select* select = nullptr;
  const Scope* outer = nullptr;
};

bool isEmptyString(const Expr& e) { return e.kind == ExprKind::String && e.text.empty(); }

class Writer {
 public:
  Writer(const Catalog* catalog, const SqlStyle& style) : catalog_(catalog), style_(style) {}

  TranslatedSql write(const Statement& st) {
    switch (st.kind) {
      case StatementKind::Select:
        select(*st.query, nullptr);
        if (style_.ordersDistinctColumn() && isDistinctColumnList(*st.query))
          out_ += " ORDER BY 1 NULLS FIRST";  // a depot's text column orders bytes ("C")
        break;
      case StatementKind::Update:
        update(st);
        break;
      case StatementKind::Insert:
        insert(st);
        break;
      case StatementKind::Delete:
        remove(st);
        break;
      case StatementKind::AlterAdd:
        out_ += "ALTER TABLE " + style_.tableName(st.table) + " ADD COLUMN " +
                style_.name(st.columns[0]) + " " + style_.columnType(st.type);
        break;
    }
    return TranslatedSql{std::move(out_), std::move(params_)};
  }

 private:
  // SELECT DISTINCT column FROM table [WHERE ...], with no ORDER BY or GROUP BY.
  static bool isDistinctColumnList(const Select& s) {
    return s.distinct && s.orderBy.empty() && s.groupBy.empty() && !s.having && s.columns.size() == 1 &&
           s.columns[0].expr->kind == ExprKind::Column && s.from.size() == 1 && !s.from[0].query;
  }

  Scope singleTable(const std::string& table) const {
    Scope scope;
    scope.sources.push_back({foldName(table), foldName(table), style_.tableName(table), false, {}});
    return scope;
  }

  void update(const Statement& st) {
    Scope scope = singleTable(st.table);
    out_ += "UPDATE " + style_.tableName(st.table) + " SET ";
    for (std::size_t i = 0; i < st.columns.size(); ++i) {
      if (i) out_ += ", ";
      out_ += style_.columnName(st.columns[i], {foldName(st.table)}, catalog_) + " = ";
      stored(*st.values[i], st.table, st.columns[i], scope);
    }
    where(st.where.get(), scope);
  }

  // A value an INSERT or UPDATE stores into column `column` of `table`.
  void stored(const Expr& value, const std::string& table, const std::string& column, const Scope& scope) {
    const std::string type = catalog_ && value.kind == ExprKind::Param
                                 ? catalog_->columnType(foldName(table), column) : std::string();
    if (type == "INTEGER" || type == "REAL")
      out_ += style_.storedNumber(render(value, scope, 0), type == "INTEGER");
    else
      operand(value, scope, 0);
  }

  void insert(const Statement& st) {
    out_ += "INSERT INTO " + style_.tableName(st.table);
    if (!st.columns.empty()) {
      out_ += " (";
      for (std::size_t i = 0; i < st.columns.size(); ++i)
        out_ += (i ? ", " : "") + style_.columnName(st.columns[i], {foldName(st.table)}, catalog_);
      out_ += ")";
    }
    if (st.query) {
      out_ += " ";
      select(*st.query, nullptr);
      return;
    }
    Scope scope = singleTable(st.table);
    out_ += " VALUES ";
    for (std::size_t r = 0; r < st.rows.size(); ++r) {
      out_ += r ? ", (" : "(";
      for (std::size_t i = 0; i < st.rows[r].size(); ++i) {
        if (i) out_ += ", ";
        if (i < st.columns.size())
          stored(*st.rows[r][i], st.table, st.columns[i], scope);
        else
          operand(*st.rows[r][i], scope, 0);
      }
      out_ += ")";
    }
  }

  void remove(const Statement& st) {
    Scope scope = singleTable(st.table);
    out_ += "DELETE FROM " + style_.tableName(st.table);
    where(st.where.get(), scope);
  }

  void where(const Expr* condition, const Scope& scope) {
    if (!condition) return;
    out_ += " WHERE ";
    expr(*condition, scope, 0);
  }

  void select(const Select& s, const Scope* outer) {
    Scope scope;
    scope.select = &s;
    scope.outer = outer;
    for (const FromItem& item : s.from) {
      Scope::Source src;
      src.tableKey = item.query ? std::string() : foldName(item.table);
      src.refKey = item.alias.empty() ? src.tableKey : foldName(item.alias);
      src.ref = item.alias.empty() ? style_.tableName(item.table) : style_.name(item.alias);
      src.optional = false;
      scope.sources.push_back(std::move(src));
    }
    // The optional side of an outer join: the joined table of LEFT, everything before a
    // RIGHT, both sides of FULL.
    for (std::size_t i = 0; i < s.from.size(); ++i) {
      JoinKind join = s.from[i].join;
      if (join == JoinKind::Left || join == JoinKind::Full) scope.sources[i].optional = true;
      if (join == JoinKind::Right || join == JoinKind::Full)
        for (std::size_t j = 0; j < i; ++j) scope.sources[j].optional = true;
    }

    if (!catalog_ && s.from.size() > 1) {
      for (const ResultColumn& col : s.columns) noteNamedColumns(col.expr.get(), scope);
      for (const FromItem& item : s.from) noteNamedColumns(item.on.get(), scope);
      noteNamedColumns(s.where.get(), scope);
      for (const ExprPtr& e : s.groupBy) noteNamedColumns(e.get(), scope);
      noteNamedColumns(s.having.get(), scope);
      for (const OrderTerm& term : s.orderBy) noteNamedColumns(term.expr.get(), scope);
    }

    out_ += s.distinct ? "SELECT DISTINCT " : "SELECT ";
    // An engine that orders DISTINCT rows only by what they hold (PostgreSQL) gets the
    // text collation on the text columns of the select list; the ORDER BY terms then name
    // the same expressions, or the aliases, which carry it.
    const bool collateItems = s.distinct && !s.orderBy.empty() && style_.collatesDistinctItems() && catalog_ &&
                              !catalog_->textOrder().empty();
    for (std::size_t i = 0; i < s.columns.size(); ++i) {
      if (i) out_ += ", ";
      const ResultColumn& col = s.columns[i];
      expr(*col.expr, scope, 0);
      const bool collated = collateItems && isText(*col.expr, scope);
      if (collated) out_ += " COLLATE " + catalog_->textOrder();
      if (!col.alias.empty())
        out_ += " AS " + style_.name(col.alias);
      else if (collated && col.expr->kind == ExprKind::Column)
        out_ += " AS " + style_.name(catalog_->columnName(tableOf(col.expr->qualifier, scope), col.expr->text).empty()
                                         ? col.expr->text
                                         : catalog_->columnName(tableOf(col.expr->qualifier, scope), col.expr->text));
      else if (col.expr->kind == ExprKind::Column)
        out_ += style_.resultName(col.expr->text);
    }
    if (!s.from.empty()) out_ += " FROM ";
    bool commasAreJoins = false;
    if (style_.crossJoinForComma())
      for (const FromItem& item : s.from)
        if (item.join != JoinKind::First && item.join != JoinKind::Comma) commasAreJoins = true;
    for (std::size_t i = 0; i < s.from.size(); ++i) {
      const FromItem& item = s.from[i];
      switch (item.join) {
        case JoinKind::First:
          break;
        case JoinKind::Comma:
          out_ += commasAreJoins ? " CROSS JOIN " : ", ";
          break;
        case JoinKind::Inner:
          out_ += " JOIN ";
          break;
        case JoinKind::Left:
          out_ += " LEFT JOIN ";
          break;
        case JoinKind::Right:
          out_ += " RIGHT JOIN ";
          break;
        case JoinKind::Full:
          out_ += " FULL JOIN ";
          break;
        case JoinKind::Cross:
          out_ += " CROSS JOIN ";
          break;
      }
      if (item.query) {
        out_ += "(";
        select(*item.query, &scope);
        out_ += ")";
      } else {
        out_ += style_.tableName(item.table);
      }
      if (!item.alias.empty())
        out_ += " " + style_.name(item.alias);
      else if (item.query)
        out_ += style_.subqueryAlias(i);
      if (item.on) {
        out_ += " ON ";
        expr(*item.on, scope, 0);
      }
    }
    where(s.where.get(), scope);
    if (!s.groupBy.empty()) {
      out_ += " GROUP BY ";
      for (std::size_t i = 0; i < s.groupBy.size(); ++i) {
        if (i) out_ += ", ";
        expr(*s.groupBy[i], scope, 0, Clause::GroupBy);
      }
    }
    if (s.having) {
      out_ += " HAVING ";
      expr(*s.having, scope, 0);
    }
    if (!s.orderBy.empty()) {
      out_ += " ORDER BY ";
      for (std::size_t i = 0; i < s.orderBy.size(); ++i) {
        if (i) out_ += ", ";
        const Expr& term = *s.orderBy[i].expr;
        // A term that names a result column by its alias: on such an engine the alias
        // carries the collation of a DISTINCT select list, and otherwise the aliased
        // expression itself is ordered (an alias cannot take a collation there).
        const ResultColumn* aliased = nullptr;
        if (term.kind == ExprKind::Column && term.qualifier.empty())
          for (const ResultColumn& col : s.columns)
            if (!aliased && !col.alias.empty() && foldName(col.alias) == foldName(term.text)) aliased = &col;
        const bool text = isText(term, scope);
        const bool collated = style_.collatesDistinctItems() && catalog_ && !catalog_->textOrder().empty() && text;
        if (aliased && collated && collateItems) {
          out_ += style_.orderTerm(render(term, scope, 0, Clause::OrderBy), s.orderBy[i].descending, false, catalog_);
        } else if (aliased && collated) {
          out_ += style_.orderTerm("(" + render(*aliased->expr, scope, 0) + ")", s.orderBy[i].descending, true, catalog_);
        } else {
          out_ += style_.orderTerm(render(term, scope, 0, Clause::OrderBy), s.orderBy[i].descending, text, catalog_);
        }
      }
    }
  }

  // The reference for a written qualifier: an alias or table of an enclosing SELECT, and
  // a table that was given an alias becomes that alias.
  std::string qualifierRef(const std::string& qualifier, const Scope& scope) const {
    const std::string key = foldName(stripDb(qualifier));
    for (const Scope* s = &scope; s; s = s->outer) {
      for (const Scope::Source& src : s->sources)
        if (src.refKey == key) return src.ref;
      for (const Scope::Source& src : s->sources)
        if (src.tableKey == key) return src.ref;
    }
    return style_.tableName(stripDb(qualifier));
  }

  std::string columnRef(const Expr& e, const Scope& scope, Clause clause) const {
    if (!e.qualifier.empty())
      return qualifierRef(e.qualifier, scope) + "." + style_.columnName(e.text, {tableOf(e.qualifier, scope)}, catalog_);
    const std::string key = foldName(e.text);
    if (clause != Clause::Other && scope.select) {
      for (const ResultColumn& col : scope.select->columns)
        if (!col.alias.empty() && foldName(col.alias) == key) return style_.aliasReference(e.text, col.alias);
      for (const ResultColumn& col : scope.select->columns)
        if (col.alias.empty() && col.expr->kind == ExprKind::Column &&
            !col.expr->qualifier.empty() && foldName(col.expr->text) == key)
          return qualifierRef(col.expr->qualifier, scope) + "." +
                 style_.columnName(e.text, {tableOf(col.expr->qualifier, scope)}, catalog_);
    }
    if (scope.sources.size() > 1) {
      const Scope::Source* chosen = nullptr;
      const Scope::Source* first = nullptr;
      int count = 0;
      for (const Scope::Source& src : scope.sources) {
        const bool has = catalog_ ? !src.tableKey.empty() && catalog_->hasColumn(src.tableKey, key)
                                  : src.named.count(key) > 0;
        if (!has) continue;
        ++count;
        if (!first) first = &src;
        if (!src.optional) chosen = &src;
      }
      // With a catalog only a shared name is qualified; without one, a table the statement
      // itself shows to have the name is the safe choice even when it is the only one.
      if (count > 1 || (count == 1 && !catalog_))
        return (chosen ? chosen : first)->ref + "." +
               style_.columnName(e.text, {(chosen ? chosen : first)->tableKey}, catalog_);
    }
    return style_.columnName(e.text, tablesInScope(scope), catalog_);
  }

  // Source of a qualifier within one scope, or -1.
  static int sourceIndex(const Scope& scope, const std::string& qualifier) {
    const std::string key = foldName(stripDb(qualifier));
    for (std::size_t i = 0; i < scope.sources.size(); ++i)
      if (scope.sources[i].refKey == key) return static_cast<int>(i);
    for (std::size_t i = 0; i < scope.sources.size(); ++i)
      if (scope.sources[i].tableKey == key) return static_cast<int>(i);
    return -1;
  }

  // Notes every ref.column of an expression of this SELECT (not of its subqueries).
  static void noteNamedColumns(const Expr* e, Scope& scope) {
    if (!e) return;
    if (e->kind == ExprKind::Column && !e->qualifier.empty()) {
      const int i = sourceIndex(scope, e->qualifier);
      if (i >= 0) scope.sources[i].named.insert(foldName(e->text));
    }
    for (const ExprPtr& arg : e->args) noteNamedColumns(arg.get(), scope);
  }

  static int precedence(const Expr& e) {
    switch (e.kind) {
      case ExprKind::Binary:
        if (e.text == "OR") return kPrecOr;
        if (e.text == "AND") return kPrecAnd;
        if (e.text == "=" || e.text == "<>") return kPrecEquality;
        if (e.text == "<" || e.text == "<=" || e.text == ">" || e.text == ">=")
          return kPrecRelational;
        if (e.text == "-") return kPrecAdditive;
        if (e.text == "*" || e.text == "/") return kPrecMultiplicative;
        return kPrecPrimary;  // "+" and "||" are written as function calls
      case ExprKind::Not:
        return kPrecNot;
      case ExprKind::Like:
      case ExprKind::In:
      case ExprKind::Between:
        return e.negated ? kPrecNot : kPrecEquality;
      case ExprKind::IsNull:
        return kPrecEquality;
      case ExprKind::Unary:
        return kPrecUnary;
      default:
        return kPrecPrimary;
    }
  }

  // A value that is compared or assigned: a legacy date literal becomes ISO.
  void operand(const Expr& e, const Scope& scope, int minPrec) {
    if (e.kind == ExprKind::String) {
      if (auto iso = legacyDateAsIso(e.text)) {
        out_ += style_.literal(*iso);
        return;
      }
    }
    expr(e, scope, minPrec);
  }

  void expr(const Expr& e, const Scope& scope, int minPrec, Clause clause = Clause::Other) {
    const bool parens = precedence(e) < minPrec;
    if (parens) out_ += "(";
    body(e, scope, clause);
    if (parens) out_ += ")";
  }

  // NOT p, written so that an unknown p (a blank compared) counts as false.
  void negation(const Expr& e, const Scope& scope) {
    out_ += "NOT coalesce(";
    expr(e, scope, 0);
    out_ += std::string(", ") + style_.unknownAsFalse() + ")";
  }

  void body(const Expr& e, const Scope& scope, Clause clause) {
    switch (e.kind) {
      case ExprKind::Number:
        out_ += e.text;
        return;
      case ExprKind::String:
        out_ += style_.literal(e.text);
        return;
      case ExprKind::Null:
        out_ += "NULL";
        return;
      case ExprKind::CurrentTime:
        out_ += style_.now(e.text);
        return;
      case ExprKind::Param:
        params_.push_back(e.text);
        out_ += style_.placeholder(int(params_.size()));
        return;
      case ExprKind::Column:
        out_ += columnRef(e, scope, clause);
        return;
      case ExprKind::AllColumns:
        if (!e.qualifier.empty()) out_ += qualifierRef(e.qualifier, scope) + ".";
        out_ += "*";
        return;
      case ExprKind::Paren:
        out_ += "(";
        expr(*e.args[0], scope, 0, clause);
        out_ += ")";
        return;
      case ExprKind::Subquery:
        out_ += "(";
        select(*e.query, &scope);
        out_ += ")";
        return;
      case ExprKind::Exists:
        out_ += "EXISTS (";
        select(*e.query, &scope);
        out_ += ")";
        return;
      case ExprKind::Unary: {
        out_ += e.text;
        const Expr& arg = *e.args[0];
        if (arg.kind == ExprKind::Unary) {
          out_ += "(";
          expr(arg, scope, 0);
          out_ += ")";
        } else {
          expr(arg, scope, kPrecUnary);
        }
        return;
      }
      case ExprKind::Not: {
        const Expr* arg = e.args[0].get();
        if (arg->kind == ExprKind::IsNull || arg->kind == ExprKind::Exists) {
          out_ += "NOT ";
          expr(*arg, scope, kPrecNot);
          return;
        }
        while (arg->kind == ExprKind::Paren) arg = arg->args[0].get();
        negation(*arg, scope);
        return;
      }
      case ExprKind::IsNull:
        expr(*e.args[0], scope, kPrecRelational);
        out_ += e.negated ? " IS NOT NULL" : " IS NULL";
        return;
      case ExprKind::Like:
      case ExprKind::In:
      case ExprKind::Between:
        if (!e.negated) {
          test(e, scope);
          return;
        }
        out_ += "NOT coalesce(";
        test(e, scope);
        out_ += std::string(", ") + style_.unknownAsFalse() + ")";
        return;
      case ExprKind::Call:
        call(e, scope, clause);
        return;
      case ExprKind::Cast:
        cast(e, scope);
        return;
      case ExprKind::Binary:
        binaryOp(e, scope, clause);
        return;
      case ExprKind::Collate:
        out_ += style_.caseless(render(*e.args[0], scope, kPrecPrimary, clause), true);
        return;
    }
  }

  // LIKE, IN or BETWEEN without its NOT.
  void test(const Expr& e, const Scope& scope) {
    if (e.kind == ExprKind::Like) {
      out_ += style_.text(render(*e.args[0], scope, kPrecRelational), e.args[0]->kind == ExprKind::String);
      out_ += " LIKE ";
      out_ += style_.text(render(*e.args[1], scope, kPrecRelational), e.args[1]->kind == ExprKind::String);
      if (e.args.size() > 2) {
        out_ += " ESCAPE ";
        expr(*e.args[2], scope, kPrecRelational);
      } else {
        out_ += style_.noEscape();
      }
      return;
    }
    if (e.kind == ExprKind::In) {
      operand(*e.args[0], scope, kPrecRelational);
      out_ += " IN (";
      if (e.query) select(*e.query, &scope);
      for (std::size_t i = 1; i < e.args.size(); ++i) {
        if (i > 1) out_ += ", ";
        operand(*e.args[i], scope, 0);
      }
      out_ += ")";
      return;
    }
    operand(*e.args[0], scope, kPrecRelational);
    out_ += " BETWEEN ";
    operand(*e.args[1], scope, kPrecRelational);
    out_ += " AND ";
    operand(*e.args[2], scope, kPrecRelational);
  }

  void binaryOp(const Expr& e, const Scope& scope, Clause clause) {
    const Expr& left = *e.args[0];
    const Expr& right = *e.args[1];
    const std::string& op = e.text;
    if (op == "+" || op == "||") {
      // A chain a + b + c + ... is one call with every operand in order: the function
      // folds from the left as the nested calls would, at a fraction of the cost per row.
      std::vector<const Expr*> operands{&right};
      const Expr* head = &left;
      while (head->kind == ExprKind::Binary && head->text == op) {
        operands.push_back(head->args[1].get());
        head = head->args[0].get();
      }
      operands.push_back(head);
      std::reverse(operands.begin(), operands.end());
      std::vector<SqlStyle::Operand> written;
      for (const Expr* operand : operands)
        written.push_back({render(*operand, scope, 0, clause), operand->kind == ExprKind::String,
                           operand->kind == ExprKind::Param});
      out_ += style_.chain(op == "+", written, op == "+" ? sumOf(e, scope) : SqlStyle::Sum::Unknown);
      return;
    }
    if (op == "OR" || op == "AND") {
      const int p = op == "OR" ? kPrecOr : kPrecAnd;
      expr(left, scope, p);
      out_ += " " + op + " ";
      expr(right, scope, p + 1);
      return;
    }
    if ((op == "=" || op == "<>") && (isEmptyString(left) || isEmptyString(right))) {
      // A blank equals empty text.
      const Expr& other = isEmptyString(left) ? right : left;
      const std::string blank = "coalesce(" + style_.text(render(other, scope, 0), other.kind == ExprKind::String) + ", '')";
      out_ += isEmptyString(left) ? "'' " + op + " " + blank : blank + " " + op + " ''";
      return;
    }
    const int p = precedence(e);
    const bool comparison = p == kPrecEquality || p == kPrecRelational;
    if (comparison && !style_.comparesByAffinity()) {
      if (auto written = stringAgainstNumberColumn(left, right, op, scope)) {
        out_ += *written;
        return;
      }
    }
    // The operands of a comparison: an engine whose comparisons do not chain (PostgreSQL)
    // gets every weaker operand in parentheses.
    const int lp = comparison ? std::max(p, style_.comparisonOperandPrecedence()) : p;
    const int rp = comparison ? std::max(p + 1, style_.comparisonOperandPrecedence()) : p + 1;
    // A comparison with COLLATE NOCASE on one side compares both sides that way.
    const bool caseless = comparison && (left.kind == ExprKind::Collate || right.kind == ExprKind::Collate);
    auto side = [&](const Expr& x, int prec) {
      if (!comparison) return expr(x, scope, prec, clause);
      if (!caseless || x.kind == ExprKind::Collate) return operand(x, scope, prec);
      std::string saved = std::move(out_);
      out_.clear();
      operand(x, scope, kPrecPrimary);
      out_ = saved + style_.caseless(out_, false);
    };
    side(left, lp);
    out_ += op == "<>" ? style_.nullSafeNotEqual() : " " + op + " ";
    side(right, rp);
  }

  // A number column compared with a string (bognummer = '123', or what a page got from a
  // form): on SQLite a string that reads as a number is compared as that number, and any
  // other string is greater than every number. An engine that refuses such a string for a
  // number column gets the comparison as SQLite decides it: the number itself, or the
  // answer written out (blank columns stay unknown, as on SQLite).
  std::optional<std::string> stringAgainstNumberColumn(const Expr& left, const Expr& right, const std::string& op,
                                                       const Scope& scope) {
    const bool stringLeft = left.kind == ExprKind::String;
    const Expr& column = stringLeft ? right : left;
    const Expr& string = stringLeft ? left : right;
    if (string.kind != ExprKind::String || column.kind != ExprKind::Column || !isNumberColumn(column, scope))
      return std::nullopt;
    if (legacyDateAsIso(string.text)) return std::nullopt;
    const std::string ref = render(column, scope, kPrecPrimary);
    if (auto number = numberText(string.text)) {
      const std::string written = "(" + *number + ")";
      return stringLeft ? written + " " + op + " " + ref : ref + " " + op + " " + written;
    }
    if (op == "<>") return std::string("true");  // written null-safe: a blank differs too
    // The number is smaller than the string: column < string holds for every number.
    const bool columnSmaller = stringLeft ? (op == ">" || op == ">=") : (op == "<" || op == "<=");
    return columnSmaller ? "(" + ref + " IS NOT NULL OR NULL)" : "(" + ref + " IS NULL AND NULL)";
  }

  // The number a string reads as where SQLite gives a number column's type to it: blanks
  // around it, a sign, digits with a decimal point and an exponent; nothing otherwise.
  static std::optional<std::string> numberText(const std::string& text) {
    std::size_t b = 0, e = text.size();
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (b < e && space(text[b])) ++b;
    while (e > b && space(text[e - 1])) --e;
    std::size_t i = b;
    if (i < e && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t start = i;
    std::size_t digits = 0;
    while (i < e && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    if (i < e && text[i] == '.') {
      ++i;
      while (i < e && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
    }
    if (!digits) return std::nullopt;
    if (i < e && (text[i] == 'e' || text[i] == 'E')) {
      ++i;
      if (i < e && (text[i] == '+' || text[i] == '-')) ++i;
      std::size_t exponent = 0;
      while (i < e && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++exponent;
      if (!exponent) return std::nullopt;
    }
    if (i != e) return std::nullopt;
    return (text[b] == '-' ? "-" : "") + text.substr(start, e - start);
  }

  // What an expression gives for certain: a whole number, a number, or unknown (text, a
  // parameter, a value whose kind only the row tells). A "+" of numbers is a number.
  SqlStyle::Sum sumOf(const Expr& e, const Scope& scope) const {
    using Sum = SqlStyle::Sum;
    auto both = [](Sum a, Sum b) {
      if (a == Sum::Unknown || b == Sum::Unknown) return Sum::Unknown;
      return a == Sum::Integer && b == Sum::Integer ? Sum::Integer : Sum::Real;
    };
    switch (e.kind) {
      case ExprKind::Number:
        return e.text.find_first_of(".eE") == std::string::npos ? Sum::Integer : Sum::Real;
      case ExprKind::Paren:
      case ExprKind::Unary:
        return sumOf(*e.args[0], scope);
      case ExprKind::Cast:
        for (const CastEntry& c : kCastTypes)
          if (c.type == e.text)
            return c.to == CastTo::Integer ? Sum::Integer : c.to == CastTo::Real ? Sum::Real : Sum::Unknown;
        return Sum::Unknown;
      case ExprKind::Call:
        return e.text == "count" || e.text == "length" ? Sum::Integer : Sum::Unknown;
      case ExprKind::Binary:
        if (e.text == "+" || e.text == "-" || e.text == "*")
          return both(sumOf(*e.args[0], scope), sumOf(*e.args[1], scope));
        return Sum::Unknown;
      case ExprKind::Column: {
        const std::string type = columnType(e, scope);
        return type == "INTEGER" || type == "BOOLEAN" ? Sum::Integer : type == "REAL" ? Sum::Real : Sum::Unknown;
      }
      default:
        return Sum::Unknown;
    }
  }

  // The declared type word of a column of the depot; empty when the catalog does not
  // know it, or the name is a result column of the SELECT.
  std::string columnType(const Expr& e, const Scope& scope) const {
    if (!catalog_) return {};
    if (e.qualifier.empty() && scope.select)
      for (const ResultColumn& col : scope.select->columns)
        if (!col.alias.empty() && foldName(col.alias) == foldName(e.text)) return {};
    const std::vector<std::string> tables =
        e.qualifier.empty() ? tablesInScope(scope) : std::vector<std::string>{tableOf(e.qualifier, scope)};
    for (const std::string& table : tables)
      if (catalog_->hasColumn(table, e.text)) return catalog_->columnType(table, e.text);
    return {};
  }

  // Whether a column is a number column of the depot (INTEGER or REAL).
  bool isNumberColumn(const Expr& e, const Scope& scope) const {
    const std::string type = columnType(e, scope);
    return type == "INTEGER" || type == "REAL";
  }

  void call(const Expr& e, const Scope& scope, Clause clause) {
    const bool folds = e.text == "upper" || e.text == "lower";
    out_ += style_.function(e.text) + "(";
    if (e.star) out_ += "*";
    if (e.distinct) out_ += "DISTINCT ";
    for (std::size_t i = 0; i < e.args.size(); ++i) {
      if (i) out_ += ", ";
      if (folds)
        out_ += style_.text(render(*e.args[i], scope, 0, clause), e.args[i]->kind == ExprKind::String);
      else
        expr(*e.args[i], scope, 0, clause);
    }
    out_ += ")";
  }

  void cast(const Expr& e, const Scope& scope) {
    const CastEntry* entry = nullptr;
    for (const CastEntry& c : kCastTypes)
      if (c.type == e.text) entry = &c;
    if (!entry) throw DbError("Invalid SQL: CAST to " + e.text + " is not supported");
    const Expr& value = *e.args[0];
    switch (entry->to) {
      case CastTo::Text:
        out_ += "wm_char(" + style_.text(render(value, scope, 0), value.kind == ExprKind::String);
        if (e.length >= 0) out_ += ", " + std::to_string(e.length);
        out_ += ")";
        return;
      case CastTo::Integer:
      case CastTo::Real:
        out_ += style_.castNumber(render(value, scope, 0), entry->to == CastTo::Integer);
        return;
      case CastTo::Date:
        operand(value, scope, kPrecPrimary);
        return;
    }
  }

  // What an expression writes, without writing it to the statement.
  std::string render(const Expr& e, const Scope& scope, int minPrec, Clause clause = Clause::Other) {
    std::string saved = std::move(out_);
    out_.clear();
    expr(e, scope, minPrec, clause);
    std::string written = std::move(out_);
    out_ = std::move(saved);
    return written;
  }

  // The folded table a qualifier names, looked up through the enclosing SELECTs.
  std::string tableOf(const std::string& qualifier, const Scope& scope) const {
    const std::string key = foldName(stripDb(qualifier));
    for (const Scope* s = &scope; s; s = s->outer) {
      for (const Scope::Source& src : s->sources)
        if (src.refKey == key) return src.tableKey;
      for (const Scope::Source& src : s->sources)
        if (src.tableKey == key) return src.tableKey;
    }
    return key;
  }

  // Every table a bare column may belong to, nearest SELECT first.
  static std::vector<std::string> tablesInScope(const Scope& scope) {
    std::vector<std::string> tables;
    for (const Scope* s = &scope; s; s = s->outer)
      for (const Scope::Source& src : s->sources)
        if (!src.tableKey.empty()) tables.push_back(src.tableKey);
    return tables;
  }

  // Whether an ORDER BY term is text for certain: a text column of the depot, a string,
  // a "+" or "||" chain, a cast to char, upper/lower, or a result column that is one of
  // these. Only text is ordered by a text collation (PostgreSQL refuses one on numbers).
  bool isText(const Expr& e, const Scope& scope) const {
    switch (e.kind) {
      case ExprKind::String:
        return true;
      case ExprKind::Paren:
        return isText(*e.args[0], scope);
      case ExprKind::Cast:
        return e.text == "CHAR" || e.text == "VARCHAR" || e.text == "CHARACTER";
      case ExprKind::Call:
        return e.text == "upper" || e.text == "lower";
      case ExprKind::Binary:
        return e.text == "||" || (e.text == "+" && (isText(*e.args[0], scope) || isText(*e.args[1], scope)));
      case ExprKind::Column:
        break;
      default:
        return false;
    }
    if (e.qualifier.empty() && scope.select) {
      const std::string key = foldName(e.text);
      for (const ResultColumn& col : scope.select->columns)
        if (!col.alias.empty() && foldName(col.alias) == key) return isText(*col.expr, scope);
    }
    if (!catalog_) return false;
    const std::vector<std::string> tables =
        e.qualifier.empty() ? tablesInScope(scope) : std::vector<std::string>{tableOf(e.qualifier, scope)};
    for (const std::string& table : tables)
      if (catalog_->hasColumn(table, e.text)) return catalog_->columnType(table, e.text) == "TEXT";
    return false;
  }

  const Catalog* catalog_;
  const SqlStyle& style_;
  std::string out_;
  std::vector<std::string> params_;
};

}  // namespace

std::optional<std::string> isoFromLegacyDate(std::string_view text) { return legacyDateAsIso(text); }

TranslatedSql writeStatement(const Statement& statement, const Catalog* catalog, const SqlStyle& style) {
  return Writer(catalog, style).write(statement);
}

}  // namespace data::dialect
