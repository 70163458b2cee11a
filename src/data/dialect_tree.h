// The translator's middle stage: the small tree a legacy statement is parsed into, and the
// parser that builds it (dialect_parser.cpp). The tree keeps what the page wrote (names as
// written, without ".db"; string literals as their values; True/False as 1/0); each
// engine's writer (dialect_writer.h) turns it into that engine's SQL.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace data::dialect {

struct Select;

enum class ExprKind {
  Number,  // text: the digits
  String,  // text: the value
  Null,
  Param,        // text: the name
  Column,       // qualifier (may be empty), text: the column
  AllColumns,   // qualifier.* or *
  Unary,        // text: "-" or "+"; args[0]
  Binary,       // text: operator (OR AND = <> < <= > >= + - * / ||); args[0], args[1]
  Not,          // args[0]
  IsNull,       // negated: IS NOT NULL; args[0]
  Like,         // negated; args: value, pattern[, escape]
  In,           // negated; args: value, items... or query
  Between,      // negated; args: value, low, high
  Call,         // text: function name; distinct; star (count(*)); args
  Cast,         // text: the target type word in upper case; length (-1: none); args[0]
  Paren,        // args[0]
  Subquery,     // query
  Exists,       // query
  CurrentTime,  // text: "date", "time" or "datetime" (CURRENT_DATE, _TIME, _TIMESTAMP)
  Collate,      // x COLLATE NOCASE: x compared with ASCII letters in any case; args[0]
};

struct Expr {
  ExprKind kind;
  int depth = 1;  // levels of the tree below and including this node
  std::string text;
  std::string qualifier;
  bool negated = false;
  bool distinct = false;
  bool star = false;
  int length = -1;
  std::vector<std::unique_ptr<Expr>> args;
  std::unique_ptr<Select> query;
};
using ExprPtr = std::unique_ptr<Expr>;

enum class JoinKind { First, Comma, Inner, Left, Right, Full, Cross };

struct FromItem {
  JoinKind join = JoinKind::First;
  std::string table;              // without ".db", as written; empty for a subquery
  std::unique_ptr<Select> query;  // a subquery in FROM
  std::string alias;              // as written; may be empty
  ExprPtr on;                     // join condition
};

struct ResultColumn {
  ExprPtr expr;
  std::string alias;
};

struct OrderTerm {
  ExprPtr expr;
  bool descending = false;
};

struct Select {
  bool distinct = false;
  std::vector<ResultColumn> columns;
  std::vector<FromItem> from;
  ExprPtr where;
  std::vector<ExprPtr> groupBy;
  ExprPtr having;
  std::vector<OrderTerm> orderBy;
};

enum class StatementKind { Select, Update, Insert, Delete, AlterAdd };

struct Statement {
  StatementKind kind = StatementKind::Select;
  std::unique_ptr<Select> query;           // SELECT, or INSERT ... SELECT
  std::string table;                       // UPDATE, INSERT, DELETE, ALTER
  std::vector<std::string> columns;        // SET targets, INSERT column list, ALTER column
  std::vector<ExprPtr> values;             // SET values
  std::vector<std::vector<ExprPtr>> rows;  // INSERT VALUES rows
  ExprPtr where;                           // UPDATE, DELETE
  std::string type;                        // ALTER: the new column's type, as SQLite text
};

inline ExprPtr makeExpr(ExprKind kind, std::string text = {}) {
  auto e = std::make_unique<Expr>();
  e->kind = kind;
  e->text = std::move(text);
  return e;
}

// Parses one legacy statement into its tree. Throws DbError with a readable message (and
// the character where reading stopped) when the text is not a statement of the dialect,
// or is nested deeper than any engine would run.
Statement parseStatement(std::string_view text);

}  // namespace data::dialect
