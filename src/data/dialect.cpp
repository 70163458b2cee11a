// The SQL dialect translator. The pages compose their statements in the dialect of the
// depot's old desktop engine; this file reads such a statement as a whole (a table-driven
// tokenizer, then a recursive-descent parser into a small tree) and writes the SQLite
// statement that means the same on our store. Nothing here touches a database except the
// Catalog, which reads a connection's list of tables; the tree is rewritten while it is
// written out.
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

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "data/error.h"

namespace data {
namespace {

// ---------------------------------------------------------------------------------------
// Characters and tokens

enum class CharClass : std::uint8_t {
  Space,      // blank, tab, CR, LF, FF, VT
  Alpha,      // A-Z a-z _ and every byte of a UTF-8 sequence (Danish letters in names)
  Digit,      // 0-9
  Dquote,     // "  string literal or quoted name
  Squote,     // '  string literal
  Colon,      // :  starts a parameter
  LParen,     // (
  RParen,     // )
  Comma,      // ,
  Dot,        // .  qualifier separator, or a number's decimal point
  Star,       // *
  Plus,       // +
  Minus,      // -  also "--" comments
  Slash,      // /  also "/* */" comments
  Pipe,       // |  only as "||"
  Equal,      // =
  Less,       // <  "<", "<=", "<>"
  Greater,    // >  ">", ">="
  Bang,       // !  only as "!="
  Semicolon,  // ;  optional end of the statement
  Other,      // anything else is not part of the dialect
};

constexpr CharClass classOf(unsigned char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\r':
    case '\n':
    case '\f':
    case '\v':
      return CharClass::Space;
    case '"':
      return CharClass::Dquote;
    case '\'':
      return CharClass::Squote;
    case ':':
      return CharClass::Colon;
    case '(':
      return CharClass::LParen;
    case ')':
      return CharClass::RParen;
    case ',':
      return CharClass::Comma;
    case '.':
      return CharClass::Dot;
    case '*':
      return CharClass::Star;
    case '+':
      return CharClass::Plus;
    case '-':
      return CharClass::Minus;
    case '/':
      return CharClass::Slash;
    case '|':
      return CharClass::Pipe;
    case '=':
      return CharClass::Equal;
    case '<':
      return CharClass::Less;
    case '>':
      return CharClass::Greater;
    case '!':
      return CharClass::Bang;
    case ';':
      return CharClass::Semicolon;
    case '_':
      return CharClass::Alpha;
    default:
      break;
  }
  if (c >= '0' && c <= '9') return CharClass::Digit;
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c >= 0x80) return CharClass::Alpha;
  return CharClass::Other;
}

constexpr std::array<CharClass, 256> kCharClass = [] {
  std::array<CharClass, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = classOf(static_cast<unsigned char>(c));
  return table;
}();

CharClass charClass(char c) { return kCharClass[static_cast<unsigned char>(c)]; }

bool isWordChar(char c) {
  CharClass k = charClass(c);
  return k == CharClass::Alpha || k == CharClass::Digit;
}

// clang-format off
enum class TokenKind {
  Blank,       // white space and comments; dropped before parsing
  Word,        // keyword or bare name
  Number,      // 12, 1.5, .5, 1e3
  DqString,    // "..." with "" inside
  SqString,    // '...' with '' inside
  Param,       // :name
  LParen, RParen, Comma, Dot, Star, Plus, Minus, Slash,
  Concat,      // ||
  Eq, Ne, Lt, Le, Gt, Ge,
  Semicolon,
  End,         // end of the text
  Unclosed,    // a string or comment that never ends
  Illegal,     // a character outside the dialect
};
// clang-format on

struct Token {
  TokenKind kind;
  std::size_t pos;
  std::size_t len;
};

// The kind and length of the token that starts at pos. Pure; never reads past the text.
Token scanToken(std::string_view s, std::size_t pos) {
  const std::size_t n = s.size();
  auto at = [&](std::size_t i) { return i < n ? s[i] : '\0'; };
  auto token = [&](TokenKind kind, std::size_t end) { return Token{kind, pos, end - pos}; };
  if (pos >= n) return Token{TokenKind::End, pos, 0};
  std::size_t i = pos + 1;
  switch (charClass(s[pos])) {
    case CharClass::Space:
      while (i < n && charClass(s[i]) == CharClass::Space) ++i;
      return token(TokenKind::Blank, i);
    case CharClass::Alpha:
      while (i < n && isWordChar(s[i])) ++i;
      return token(TokenKind::Word, i);
    case CharClass::Digit:
    case CharClass::Dot: {
      if (charClass(s[pos]) == CharClass::Dot && charClass(at(i)) != CharClass::Digit)
        return token(TokenKind::Dot, i);
      while (i < n && charClass(s[i]) == CharClass::Digit) ++i;
      if (s[pos] != '.' && at(i) == '.' && charClass(at(i + 1)) == CharClass::Digit) ++i;
      while (i < n && charClass(s[i]) == CharClass::Digit) ++i;
      if ((at(i) == 'e' || at(i) == 'E')) {
        std::size_t j = i + 1;
        if (at(j) == '+' || at(j) == '-') ++j;
        if (charClass(at(j)) == CharClass::Digit) {
          i = j;
          while (i < n && charClass(s[i]) == CharClass::Digit) ++i;
        }
      }
      if (i < n && charClass(s[i]) == CharClass::Alpha) return token(TokenKind::Illegal, i + 1);
      return token(TokenKind::Number, i);
    }
    case CharClass::Dquote:
    case CharClass::Squote: {
      const char quote = s[pos];
      while (i < n) {
        if (s[i] != quote) {
          ++i;
          continue;
        }
        if (at(i + 1) != quote) break;
        i += 2;
      }
      if (i >= n) return token(TokenKind::Unclosed, n);
      return token(quote == '"' ? TokenKind::DqString : TokenKind::SqString, i + 1);
    }
    case CharClass::Colon:
      if (!isWordChar(at(i))) return token(TokenKind::Illegal, i);
      while (i < n && isWordChar(s[i])) ++i;
      return token(TokenKind::Param, i);
    case CharClass::LParen:
      return token(TokenKind::LParen, i);
    case CharClass::RParen:
      return token(TokenKind::RParen, i);
    case CharClass::Comma:
      return token(TokenKind::Comma, i);
    case CharClass::Star:
      return token(TokenKind::Star, i);
    case CharClass::Plus:
      return token(TokenKind::Plus, i);
    case CharClass::Minus:
      if (at(i) != '-') return token(TokenKind::Minus, i);
      while (i < n && s[i] != '\n') ++i;
      return token(TokenKind::Blank, i);
    case CharClass::Slash: {
      if (at(i) != '*') return token(TokenKind::Slash, i);
      std::size_t close = s.find("*/", i + 1);
      if (close == std::string_view::npos) return token(TokenKind::Unclosed, n);
      return token(TokenKind::Blank, close + 2);
    }
    case CharClass::Pipe:
      return at(i) == '|' ? token(TokenKind::Concat, i + 1) : token(TokenKind::Illegal, i);
    case CharClass::Equal:
      return token(TokenKind::Eq, i);
    case CharClass::Less:
      if (at(i) == '=') return token(TokenKind::Le, i + 1);
      if (at(i) == '>') return token(TokenKind::Ne, i + 1);
      return token(TokenKind::Lt, i);
    case CharClass::Greater:
      return at(i) == '=' ? token(TokenKind::Ge, i + 1) : token(TokenKind::Gt, i);
    case CharClass::Bang:
      return at(i) == '=' ? token(TokenKind::Ne, i + 1) : token(TokenKind::Illegal, i);
    case CharClass::Semicolon:
      return token(TokenKind::Semicolon, i);
    case CharClass::Other:
      break;
  }
  return token(TokenKind::Illegal, i);
}

// ---------------------------------------------------------------------------------------
// Keywords

// clang-format off
enum class Keyword {
  None, Add, All, Alter, And, As, Asc, Between, By, Case, Cast, Column, Cross, CurrentDate,
  CurrentTime, CurrentTimestamp, Delete, Desc, Distinct, Escape, Exists, False, From, Full,
  Group, Having, In, Inner, Insert, Into, Is, Join, Left, Like, Not, Null, On, Or, Order,
  Outer, Right, Select, Set, Table, True, Union, Update, Values, Where,
};
// clang-format on

struct KeywordEntry {
  std::string_view word;  // upper case; matched without regard to ASCII case
  Keyword keyword;
};

// The words the dialect reserves. A bare word listed here is never a name or an alias.
constexpr KeywordEntry kKeywords[] = {
    {"ADD", Keyword::Add},                             // ALTER TABLE t ADD [COLUMN] c type
    {"ALL", Keyword::All},                             // SELECT ALL
    {"ALTER", Keyword::Alter},                         // ALTER TABLE
    {"AND", Keyword::And},                             // logic, and BETWEEN a AND b
    {"AS", Keyword::As},                               // aliases, CAST(x AS type)
    {"ASC", Keyword::Asc},                             // ORDER BY x ASC
    {"ASCENDING", Keyword::Asc},                       // the engine's long form of ASC
    {"BETWEEN", Keyword::Between},                     // x [NOT] BETWEEN a AND b
    {"BY", Keyword::By},                               // GROUP BY, ORDER BY
    {"CASE", Keyword::Case},                           // reserved with WHEN THEN ELSE END; not used
    {"CAST", Keyword::Cast},                           // CAST(x AS char(n))
    {"COLUMN", Keyword::Column},                       // ALTER TABLE t ADD COLUMN c
    {"CROSS", Keyword::Cross},                         // CROSS JOIN
    {"CURRENT_DATE", Keyword::CurrentDate},            // today
    {"CURRENT_TIME", Keyword::CurrentTime},            // now, time of day
    {"CURRENT_TIMESTAMP", Keyword::CurrentTimestamp},  // now, date and time
    {"DELETE", Keyword::Delete},                       // DELETE FROM t
    {"DESC", Keyword::Desc},                           // ORDER BY x DESC
    {"DESCENDING", Keyword::Desc},                     // the engine's long form of DESC
    {"DISTINCT", Keyword::Distinct},                   // SELECT DISTINCT, count(DISTINCT x)
    {"ELSE", Keyword::Case},                           // reserved, see CASE
    {"END", Keyword::Case},                            // reserved, see CASE
    {"ESCAPE", Keyword::Escape},                       // x LIKE p ESCAPE c
    {"EXISTS", Keyword::Exists},                       // EXISTS (SELECT ...)
    {"FALSE", Keyword::False},                         // boolean literal, stored as 0
    {"FROM", Keyword::From},                           // SELECT ... FROM, DELETE FROM
    {"FULL", Keyword::Full},                           // FULL [OUTER] JOIN
    {"GROUP", Keyword::Group},                         // GROUP BY
    {"HAVING", Keyword::Having},                       // HAVING
    {"IN", Keyword::In},                               // x [NOT] IN (...)
    {"INNER", Keyword::Inner},                         // INNER JOIN
    {"INSERT", Keyword::Insert},                       // INSERT INTO
    {"INTO", Keyword::Into},                           // INSERT INTO
    {"IS", Keyword::Is},                               // IS [NOT] NULL
    {"JOIN", Keyword::Join},                           // joins
    {"LEFT", Keyword::Left},                           // LEFT [OUTER] JOIN
    {"LIKE", Keyword::Like},                           // x [NOT] LIKE p, case-sensitive
    {"NOT", Keyword::Not},                             // logic and NOT LIKE / IN / BETWEEN
    {"NULL", Keyword::Null},                           // NULL, IS NULL
    {"ON", Keyword::On},                               // join condition
    {"OR", Keyword::Or},                               // logic
    {"ORDER", Keyword::Order},                         // ORDER BY
    {"OUTER", Keyword::Outer},                         // LEFT OUTER JOIN
    {"RIGHT", Keyword::Right},                         // RIGHT [OUTER] JOIN
    {"SELECT", Keyword::Select},                       // queries and subqueries
    {"SET", Keyword::Set},                             // UPDATE t SET
    {"TABLE", Keyword::Table},                         // ALTER TABLE
    {"THEN", Keyword::Case},                           // reserved, see CASE
    {"TRUE", Keyword::True},                           // boolean literal, stored as 1
    {"UNION", Keyword::Union},                         // reserved; compound queries are not used
    {"UPDATE", Keyword::Update},                       // UPDATE t SET
    {"VALUES", Keyword::Values},                       // INSERT ... VALUES
    {"WHEN", Keyword::Case},                           // reserved, see CASE
    {"WHERE", Keyword::Where},                         // conditions
};

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

Keyword keywordOf(std::string_view word) {
  for (const KeywordEntry& entry : kKeywords)
    if (equalsIgnoringAsciiCase(entry.word, word)) return entry.keyword;
  return Keyword::None;
}

// ---------------------------------------------------------------------------------------
// Names, literals and dates

// Folds Latin-1 capitals (U+00C0..U+00DE except ×) of UTF-8 text to lower case; ASCII
// letters only when `ascii` is set.
std::string foldLetters(std::string_view name, bool ascii) {
  std::string out(name);
  for (std::size_t i = 0; i < out.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    if (ascii && c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c + 32);
    } else if (c == 0xC3 && i + 1 < out.size()) {
      unsigned char d = static_cast<unsigned char>(out[i + 1]);
      if (d >= 0x80 && d <= 0x9E && d != 0x97) out[i + 1] = static_cast<char>(d + 0x20);
      ++i;
    }
  }
  return out;
}

bool endsWithDb(std::string_view name) {
  return name.size() > 3 && equalsIgnoringAsciiCase(name.substr(name.size() - 3), ".db");
}

std::string_view stripDb(std::string_view name) {
  return endsWithDb(name) ? name.substr(0, name.size() - 3) : name;
}

// The text inside a quoted token, with doubled quotes made single.
std::string unquote(std::string_view token) {
  const char quote = token.front();
  std::string out;
  out.reserve(token.size());
  for (std::size_t i = 1; i + 1 < token.size(); ++i) {
    out += token[i];
    if (token[i] == quote) ++i;
  }
  return out;
}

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

std::string tableIdentifier(std::string_view name) { return identifier(foldLetters(name, true)); }

// A NUL byte cannot stand inside SQL text, so it is spliced in as char(0): the value
// stays exactly the text it was.
std::string stringLiteral(std::string_view value) {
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
std::optional<std::string> isoFromLegacyDate(std::string_view s) {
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

// ---------------------------------------------------------------------------------------
// The statement tree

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
  CurrentTime,  // text: the SQLite expression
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

ExprPtr makeExpr(ExprKind kind, std::string text = {}) {
  auto e = std::make_unique<Expr>();
  e->kind = kind;
  e->text = std::move(text);
  return e;
}

// ---------------------------------------------------------------------------------------
// Parser

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {
    for (std::size_t pos = 0;;) {
      Token t = scanToken(text, pos);
      if (t.kind == TokenKind::Unclosed) fail(t, "a string or comment is not closed");
      if (t.kind == TokenKind::Illegal) fail(t, "this is not part of the SQL dialect");
      if (t.kind != TokenKind::Blank) tokens_.push_back(t);
      if (t.kind == TokenKind::End) break;
      pos += t.len;
    }
  }

  Statement parseStatement() {
    Statement st;
    switch (keyword()) {
      case Keyword::Select:
        st.kind = StatementKind::Select;
        st.query = parseSelect();
        break;
      case Keyword::Update:
        parseUpdate(st);
        break;
      case Keyword::Insert:
        parseInsert(st);
        break;
      case Keyword::Delete:
        parseDelete(st);
        break;
      case Keyword::Alter:
        parseAlter(st);
        break;
      default:
        fail(peek(), "expected SELECT, UPDATE, INSERT, DELETE or ALTER TABLE");
    }
    accept(TokenKind::Semicolon);
    if (peek().kind != TokenKind::End) fail(peek(), "expected the end of the statement");
    return st;
  }

 private:
  [[noreturn]] void fail(const Token& t, std::string_view what) const {
    std::string near =
        t.kind == TokenKind::End
            ? std::string("the end")
            : "\"" + std::string(text_.substr(t.pos, std::min<std::size_t>(t.len, 40))) + "\"";
    throw DbError("Invalid SQL near " + near + " (character " + std::to_string(t.pos + 1) +
                  "): " + std::string(what));
  }

  const Token& peek(std::size_t ahead = 0) const {
    std::size_t i = std::min(at_ + ahead, tokens_.size() - 1);
    return tokens_[i];
  }
  std::string_view textOf(const Token& t) const { return text_.substr(t.pos, t.len); }
  Keyword keyword(std::size_t ahead = 0) const {
    const Token& t = peek(ahead);
    return t.kind == TokenKind::Word ? keywordOf(textOf(t)) : Keyword::None;
  }
  const Token& next() {
    const Token& t = tokens_[at_];
    if (t.kind != TokenKind::End) ++at_;
    return t;
  }
  bool accept(TokenKind kind) {
    if (peek().kind != kind) return false;
    next();
    return true;
  }
  bool accept(Keyword k) {
    if (keyword() != k) return false;
    next();
    return true;
  }
  void expect(TokenKind kind, std::string_view what) {
    if (!accept(kind)) fail(peek(), "expected " + std::string(what));
  }
  void expect(Keyword k, std::string_view what) {
    if (!accept(k)) fail(peek(), "expected " + std::string(what));
  }
  bool isName(std::size_t ahead = 0) const {
    return peek(ahead).kind == TokenKind::Word && keyword(ahead) == Keyword::None;
  }
  std::string name(std::string_view what) {
    if (!isName()) fail(peek(), "expected " + std::string(what));
    return std::string(textOf(next()));
  }
  // A column name after "." or in a column list: a bare word or a quoted name.
  std::string columnName() {
    if (peek().kind == TokenKind::DqString) return unquote(textOf(next()));
    return name("a column name");
  }

  // A table where the dialect names one: elev2, elev2.DB, "hold2win.DB".
  std::string tableName() {
    if (peek().kind == TokenKind::DqString) return std::string(stripDb(unquote(textOf(next()))));
    std::string table = name("a table name");
    if (peek().kind == TokenKind::Dot && peek(1).kind == TokenKind::Word &&
        equalsIgnoringAsciiCase(textOf(peek(1)), "db")) {
      next();
      next();
    }
    return table;
  }

  std::unique_ptr<Select> parseSelect() {
    Nesting guard(*this);
    expect(Keyword::Select, "SELECT");
    auto s = std::make_unique<Select>();
    if (accept(Keyword::Distinct))
      s->distinct = true;
    else
      accept(Keyword::All);
    do s->columns.push_back(parseResultColumn());
    while (accept(TokenKind::Comma));
    if (accept(Keyword::From)) parseFromList(*s);
    if (accept(Keyword::Where)) s->where = parseExpr();
    if (accept(Keyword::Group)) {
      expect(Keyword::By, "BY after GROUP");
      do s->groupBy.push_back(parseExpr());
      while (accept(TokenKind::Comma));
    }
    if (accept(Keyword::Having)) s->having = parseExpr();
    if (accept(Keyword::Order)) {
      expect(Keyword::By, "BY after ORDER");
      do {
        OrderTerm term;
        term.expr = parseExpr();
        if (accept(Keyword::Desc))
          term.descending = true;
        else
          accept(Keyword::Asc);
        s->orderBy.push_back(std::move(term));
      } while (accept(TokenKind::Comma));
    }
    if (keyword() == Keyword::Union) fail(peek(), "UNION is not supported");
    return s;
  }

  ResultColumn parseResultColumn() {
    ResultColumn col;
    if (accept(TokenKind::Star)) {
      col.expr = makeExpr(ExprKind::AllColumns);
      return col;
    }
    col.expr = parseExpr();
    if (accept(Keyword::As)) {
      col.alias = peek().kind == TokenKind::DqString ? unquote(textOf(next())) : name("an alias");
    } else if (isName()) {
      col.alias = std::string(textOf(next()));
    }
    return col;
  }

  void parseFromList(Select& s) {
    s.from.push_back(parseFromItem(JoinKind::First));
    for (;;) {
      JoinKind join;
      if (accept(TokenKind::Comma)) {
        s.from.push_back(parseFromItem(JoinKind::Comma));
        continue;
      }
      switch (keyword()) {
        case Keyword::Join:
          join = JoinKind::Inner;
          break;
        case Keyword::Inner:
          join = JoinKind::Inner;
          next();
          break;
        case Keyword::Left:
          join = JoinKind::Left;
          next();
          break;
        case Keyword::Right:
          join = JoinKind::Right;
          next();
          break;
        case Keyword::Full:
          join = JoinKind::Full;
          next();
          break;
        case Keyword::Cross:
          join = JoinKind::Cross;
          next();
          break;
        default:
          return;
      }
      if (join == JoinKind::Left || join == JoinKind::Right || join == JoinKind::Full)
        accept(Keyword::Outer);
      expect(Keyword::Join, "JOIN");
      FromItem item = parseFromItem(join);
      if (join != JoinKind::Cross) {
        expect(Keyword::On, "ON after the joined table");
        item.on = parseExpr();
      }
      s.from.push_back(std::move(item));
    }
  }

  FromItem parseFromItem(JoinKind join) {
    FromItem item;
    item.join = join;
    if (peek().kind == TokenKind::LParen && keyword(1) == Keyword::Select) {
      next();
      item.query = parseSelect();
      expect(TokenKind::RParen, "\")\" after the subquery");
    } else {
      item.table = tableName();
    }
    if (accept(Keyword::As))
      item.alias = name("an alias");
    else if (isName())
      item.alias = std::string(textOf(next()));
    return item;
  }

  void parseUpdate(Statement& st) {
    next();
    st.kind = StatementKind::Update;
    st.table = tableName();
    expect(Keyword::Set, "SET");
    do {
      st.columns.push_back(qualifiedColumnName());
      expect(TokenKind::Eq, "\"=\"");
      st.values.push_back(parseExpr());
    } while (accept(TokenKind::Comma));
    if (accept(Keyword::Where)) st.where = parseExpr();
  }

  void parseInsert(Statement& st) {
    next();
    st.kind = StatementKind::Insert;
    expect(Keyword::Into, "INTO");
    st.table = tableName();
    if (accept(TokenKind::LParen)) {
      do st.columns.push_back(qualifiedColumnName());
      while (accept(TokenKind::Comma));
      expect(TokenKind::RParen, "\")\"");
    }
    if (keyword() == Keyword::Select) {
      st.query = parseSelect();
      return;
    }
    expect(Keyword::Values, "VALUES or SELECT");
    do {
      expect(TokenKind::LParen, "\"(\"");
      std::vector<ExprPtr> row;
      do row.push_back(parseExpr());
      while (accept(TokenKind::Comma));
      expect(TokenKind::RParen, "\")\"");
      st.rows.push_back(std::move(row));
    } while (accept(TokenKind::Comma));
  }

  void parseDelete(Statement& st) {
    next();
    st.kind = StatementKind::Delete;
    expect(Keyword::From, "FROM");
    st.table = tableName();
    if (accept(Keyword::Where)) st.where = parseExpr();
  }

  // ALTER TABLE "t.db" ADD [COLUMN] ["t.db".]"c" type
  void parseAlter(Statement& st) {
    next();
    st.kind = StatementKind::AlterAdd;
    expect(Keyword::Table, "TABLE");
    st.table = tableName();
    expect(Keyword::Add, "ADD");
    accept(Keyword::Column);
    st.columns.push_back(qualifiedColumnName());
    st.type = typeName();
  }

  // A column that may carry its table in front (SET t.c = ..., ADD "t.db"."c"); the
  // table part is dropped, SQLite takes bare names there.
  std::string qualifiedColumnName() {
    std::string column = columnName();
    if (accept(TokenKind::Dot)) {
      if (peek().kind == TokenKind::Word && equalsIgnoringAsciiCase(textOf(peek()), "db") &&
          peek(1).kind == TokenKind::Dot) {
        next();
        next();
      }
      column = columnName();
    }
    return column;
  }

  // A type such as CHAR(10), INTEGER, DOUBLE PRECISION, NUMERIC(10, 2), in upper case.
  std::string typeName() {
    std::string type;
    while (isName()) {
      if (!type.empty()) type += ' ';
      type += foldLetters(textOf(next()), false);
    }
    if (type.empty()) fail(peek(), "expected a type");
    for (char& c : type)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (accept(TokenKind::LParen)) {
      type += '(';
      do {
        if (peek().kind != TokenKind::Number) fail(peek(), "expected a number");
        if (type.back() != '(') type += ", ";
        type += textOf(next());
      } while (accept(TokenKind::Comma));
      expect(TokenKind::RParen, "\")\"");
      type += ')';
    }
    return type;
  }

  // A statement deeper than SQLite's own limit (1000) could never run; refusing it early
  // also keeps the recursion of parsing and writing within bounds, whatever a page builds
  // from the words a user typed.
  static constexpr int kMaxDepth = 1000;

  void add(Expr& parent, ExprPtr child) {
    parent.depth = std::max(parent.depth, child->depth + 1);
    if (parent.depth > kMaxDepth) tooDeep();
    parent.args.push_back(std::move(child));
  }

  [[noreturn]] void tooDeep() const {
    throw DbError("Invalid SQL: the statement is too long or too deeply nested");
  }

  // Counts the parser's own recursion (parentheses, NOT, signs, subqueries).
  struct Nesting {
    explicit Nesting(Parser& p) : parser(p) {
      if (++parser.nesting_ > kMaxDepth / 4) parser.tooDeep();
    }
    ~Nesting() { --parser.nesting_; }
    Parser& parser;
  };

  // Expressions, loosest first: OR, AND, NOT, comparisons, + - ||, * /, unary, primary.
  ExprPtr parseExpr() {
    Nesting guard(*this);
    return parseOr();
  }

  ExprPtr binary(std::string op, ExprPtr left, ExprPtr right) {
    auto e = makeExpr(ExprKind::Binary, std::move(op));
    add(*e, std::move(left));
    add(*e, std::move(right));
    return e;
  }

  ExprPtr parseOr() {
    ExprPtr left = parseAnd();
    while (accept(Keyword::Or)) left = binary("OR", std::move(left), parseAnd());
    return left;
  }

  ExprPtr parseAnd() {
    ExprPtr left = parseNot();
    while (accept(Keyword::And)) left = binary("AND", std::move(left), parseNot());
    return left;
  }

  ExprPtr parseNot() {
    if (!accept(Keyword::Not)) return parseComparison();
    Nesting guard(*this);
    auto e = makeExpr(ExprKind::Not);
    add(*e, parseNot());
    return e;
  }

  static const char* comparisonOperator(TokenKind kind) {
    switch (kind) {
      case TokenKind::Eq:
        return "=";
      case TokenKind::Ne:
        return "<>";  // also "!="
      case TokenKind::Lt:
        return "<";
      case TokenKind::Le:
        return "<=";
      case TokenKind::Gt:
        return ">";
      case TokenKind::Ge:
        return ">=";
      default:
        return nullptr;
    }
  }

  ExprPtr parseComparison() {
    ExprPtr left = parseAdditive();
    for (;;) {
      if (const char* op = comparisonOperator(peek().kind)) {
        next();
        left = binary(op, std::move(left), parseAdditive());
        continue;
      }
      if (accept(Keyword::Is)) {
        auto e = makeExpr(ExprKind::IsNull);
        e->negated = accept(Keyword::Not);
        expect(Keyword::Null, "NULL after IS");
        add(*e, std::move(left));
        left = std::move(e);
        continue;
      }
      const bool negated =
          keyword() == Keyword::Not && (keyword(1) == Keyword::Like || keyword(1) == Keyword::In ||
                                        keyword(1) == Keyword::Between);
      if (negated) next();
      if (accept(Keyword::Like)) {
        auto e = makeExpr(ExprKind::Like);
        e->negated = negated;
        add(*e, std::move(left));
        add(*e, parseAdditive());
        if (accept(Keyword::Escape)) add(*e, parseAdditive());
        left = std::move(e);
      } else if (accept(Keyword::In)) {
        auto e = makeExpr(ExprKind::In);
        e->negated = negated;
        add(*e, std::move(left));
        expect(TokenKind::LParen, "\"(\" after IN");
        if (keyword() == Keyword::Select) {
          e->query = parseSelect();
        } else {
          do add(*e, parseExpr());
          while (accept(TokenKind::Comma));
        }
        expect(TokenKind::RParen, "\")\" after the IN list");
        left = std::move(e);
      } else if (accept(Keyword::Between)) {
        auto e = makeExpr(ExprKind::Between);
        e->negated = negated;
        add(*e, std::move(left));
        add(*e, parseAdditive());
        expect(Keyword::And, "AND in BETWEEN");
        add(*e, parseAdditive());
        left = std::move(e);
      } else {
        return left;
      }
    }
  }

  ExprPtr parseAdditive() {
    ExprPtr left = parseMultiplicative();
    for (;;) {
      std::string op;
      if (accept(TokenKind::Plus))
        op = "+";
      else if (accept(TokenKind::Minus))
        op = "-";
      else if (accept(TokenKind::Concat))
        op = "||";
      else
        return left;
      left = binary(op, std::move(left), parseMultiplicative());
    }
  }

  ExprPtr parseMultiplicative() {
    ExprPtr left = parseUnary();
    for (;;) {
      std::string op;
      if (accept(TokenKind::Star))
        op = "*";
      else if (accept(TokenKind::Slash))
        op = "/";
      else
        return left;
      left = binary(op, std::move(left), parseUnary());
    }
  }

  ExprPtr parseUnary() {
    std::string op;
    if (accept(TokenKind::Minus))
      op = "-";
    else if (accept(TokenKind::Plus))
      op = "+";
    else
      return parsePrimary();
    Nesting guard(*this);
    auto e = makeExpr(ExprKind::Unary, op);
    add(*e, parseUnary());
    return e;
  }

  // After "q.": the column, "*", or — for q.db.column — the column after the ".db".
  ExprPtr columnAfterDot(std::string qualifier) {
    if (peek().kind == TokenKind::Word && equalsIgnoringAsciiCase(textOf(peek()), "db") &&
        peek(1).kind == TokenKind::Dot) {
      next();
      next();
    }
    ExprPtr e;
    if (accept(TokenKind::Star)) {
      e = makeExpr(ExprKind::AllColumns);
    } else {
      e = makeExpr(ExprKind::Column, columnName());
    }
    e->qualifier = std::move(qualifier);
    return e;
  }

  ExprPtr parsePrimary() {
    const Token& t = peek();
    switch (t.kind) {
      case TokenKind::Number:
        return makeExpr(ExprKind::Number, std::string(textOf(next())));
      case TokenKind::SqString:
        return makeExpr(ExprKind::String, unquote(textOf(next())));
      case TokenKind::DqString: {
        std::string value = unquote(textOf(next()));
        if (!accept(TokenKind::Dot)) return makeExpr(ExprKind::String, std::move(value));
        return columnAfterDot(std::string(stripDb(value)));
      }
      case TokenKind::Param:
        return makeExpr(ExprKind::Param, std::string(textOf(next()).substr(1)));
      case TokenKind::LParen: {
        next();
        if (keyword() == Keyword::Select) {
          auto e = makeExpr(ExprKind::Subquery);
          e->query = parseSelect();
          expect(TokenKind::RParen, "\")\" after the subquery");
          return e;
        }
        auto e = makeExpr(ExprKind::Paren);
        add(*e, parseExpr());
        expect(TokenKind::RParen, "\")\"");
        return e;
      }
      case TokenKind::Word:
        break;
      default:
        fail(t, "expected a value, a column or \"(\"");
    }
    switch (keyword()) {
      case Keyword::None:
        break;
      case Keyword::Null:
        next();
        return makeExpr(ExprKind::Null);
      case Keyword::True:
        next();
        return makeExpr(ExprKind::Number, "1");
      case Keyword::False:
        next();
        return makeExpr(ExprKind::Number, "0");
      case Keyword::CurrentDate:
        next();
        return makeExpr(ExprKind::CurrentTime, "date('now', 'localtime')");
      case Keyword::CurrentTime:
        next();
        return makeExpr(ExprKind::CurrentTime, "time('now', 'localtime')");
      case Keyword::CurrentTimestamp:
        next();
        return makeExpr(ExprKind::CurrentTime, "datetime('now', 'localtime')");
      case Keyword::Cast:
        return parseCast();
      case Keyword::Exists: {
        next();
        expect(TokenKind::LParen, "\"(\" after EXISTS");
        auto e = makeExpr(ExprKind::Exists);
        e->query = parseSelect();
        expect(TokenKind::RParen, "\")\" after the subquery");
        return e;
      }
      default:
        fail(t, "expected a value, a column or \"(\"");
    }
    std::string word(textOf(next()));
    if (accept(TokenKind::LParen)) return parseCall(std::move(word));
    if (accept(TokenKind::Dot)) return columnAfterDot(std::move(word));
    return makeExpr(ExprKind::Column, std::move(word));
  }

  ExprPtr parseCall(std::string function) {
    auto e = makeExpr(ExprKind::Call, foldLetters(function, true));
    if (accept(TokenKind::Star)) {
      e->star = true;
    } else if (peek().kind != TokenKind::RParen) {
      if (accept(Keyword::Distinct))
        e->distinct = true;
      else
        accept(Keyword::All);
      do add(*e, parseExpr());
      while (accept(TokenKind::Comma));
    }
    expect(TokenKind::RParen, "\")\" after the arguments");
    return e;
  }

  ExprPtr parseCast() {
    next();
    expect(TokenKind::LParen, "\"(\" after CAST");
    auto e = makeExpr(ExprKind::Cast);
    add(*e, parseExpr());
    expect(Keyword::As, "AS in CAST");
    std::string type = typeName();
    const std::size_t paren = type.find('(');
    if (paren != std::string::npos) {
      const std::string inside = type.substr(paren + 1, type.size() - paren - 2);
      if (inside.find(',') == std::string::npos) e->length = std::stoi(inside);
      type.resize(paren);
    }
    e->text = type;
    expect(TokenKind::RParen, "\")\" after the CAST type");
    return e;
  }

  std::string_view text_;
  std::vector<Token> tokens_;
  std::size_t at_ = 0;
  int nesting_ = 0;
};

// ---------------------------------------------------------------------------------------
// Writing SQLite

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
  explicit Writer(const Catalog* catalog) : catalog_(catalog) {}

  TranslatedSql write(const Statement& st) {
    switch (st.kind) {
      case StatementKind::Select:
        select(*st.query, nullptr);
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
        out_ += "ALTER TABLE " + tableIdentifier(st.table) + " ADD COLUMN " +
                identifier(st.columns[0]) + " " + st.type;
        break;
    }
    return TranslatedSql{std::move(out_), std::move(params_)};
  }

 private:
  static Scope singleTable(const std::string& table) {
    Scope scope;
    scope.sources.push_back({foldName(table), foldName(table), tableIdentifier(table), false, {}});
    return scope;
  }

  void update(const Statement& st) {
    Scope scope = singleTable(st.table);
    out_ += "UPDATE " + tableIdentifier(st.table) + " SET ";
    for (std::size_t i = 0; i < st.columns.size(); ++i) {
      if (i) out_ += ", ";
      out_ += identifier(st.columns[i]) + " = ";
      operand(*st.values[i], scope, 0);
    }
    where(st.where.get(), scope);
  }

  void insert(const Statement& st) {
    out_ += "INSERT INTO " + tableIdentifier(st.table);
    if (!st.columns.empty()) {
      out_ += " (";
      for (std::size_t i = 0; i < st.columns.size(); ++i)
        out_ += (i ? ", " : "") + identifier(st.columns[i]);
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
        operand(*st.rows[r][i], scope, 0);
      }
      out_ += ")";
    }
  }

  void remove(const Statement& st) {
    Scope scope = singleTable(st.table);
    out_ += "DELETE FROM " + tableIdentifier(st.table);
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
      src.ref = item.alias.empty() ? tableIdentifier(item.table) : identifier(item.alias);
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
    for (std::size_t i = 0; i < s.columns.size(); ++i) {
      if (i) out_ += ", ";
      expr(*s.columns[i].expr, scope, 0);
      if (!s.columns[i].alias.empty()) out_ += " AS " + identifier(s.columns[i].alias);
    }
    if (!s.from.empty()) out_ += " FROM ";
    for (std::size_t i = 0; i < s.from.size(); ++i) {
      const FromItem& item = s.from[i];
      switch (item.join) {
        case JoinKind::First:
          break;
        case JoinKind::Comma:
          out_ += ", ";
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
        out_ += tableIdentifier(item.table);
      }
      if (!item.alias.empty()) out_ += " " + identifier(item.alias);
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
        expr(*s.orderBy[i].expr, scope, 0, Clause::OrderBy);
        if (catalog_ && !catalog_->textOrder().empty()) out_ += " COLLATE " + catalog_->textOrder();
        if (s.orderBy[i].descending) out_ += " DESC";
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
    return tableIdentifier(stripDb(qualifier));
  }

  std::string columnRef(const Expr& e, const Scope& scope, Clause clause) const {
    if (!e.qualifier.empty()) return qualifierRef(e.qualifier, scope) + "." + identifier(e.text);
    const std::string key = foldName(e.text);
    if (clause != Clause::Other && scope.select) {
      for (const ResultColumn& col : scope.select->columns)
        if (!col.alias.empty() && foldName(col.alias) == key) return identifier(e.text);
      for (const ResultColumn& col : scope.select->columns)
        if (col.alias.empty() && col.expr->kind == ExprKind::Column &&
            !col.expr->qualifier.empty() && foldName(col.expr->text) == key)
          return qualifierRef(col.expr->qualifier, scope) + "." + identifier(e.text);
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
        return (chosen ? chosen : first)->ref + "." + identifier(e.text);
    }
    return identifier(e.text);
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
      if (auto iso = isoFromLegacyDate(e.text)) {
        out_ += stringLiteral(*iso);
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
    out_ += ", 0)";
  }

  void body(const Expr& e, const Scope& scope, Clause clause) {
    switch (e.kind) {
      case ExprKind::Number:
        out_ += e.text;
        return;
      case ExprKind::String:
        out_ += stringLiteral(e.text);
        return;
      case ExprKind::Null:
        out_ += "NULL";
        return;
      case ExprKind::CurrentTime:
        out_ += e.text;
        return;
      case ExprKind::Param:
        out_ += "?";
        params_.push_back(e.text);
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
        out_ += ", 0)";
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
    }
  }

  // LIKE, IN or BETWEEN without its NOT.
  void test(const Expr& e, const Scope& scope) {
    if (e.kind == ExprKind::Like) {
      expr(*e.args[0], scope, kPrecRelational);
      out_ += " LIKE ";
      expr(*e.args[1], scope, kPrecRelational);
      if (e.args.size() > 2) {
        out_ += " ESCAPE ";
        expr(*e.args[2], scope, kPrecRelational);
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

  // fn(operands[0], ..., operands[n-1]); a chain longer than SQLite lets one call take
  // is folded in parts: fn(fn(first part), rest of the operands).
  void chainCall(const char* fn, const std::vector<const Expr*>& operands, std::size_t n, const Scope& scope,
                 Clause clause) {
    constexpr std::size_t kMostArguments = 100;
    out_ += fn;
    std::size_t first = 0;
    if (n > kMostArguments) {
      first = n - (kMostArguments - 1);
      chainCall(fn, operands, first, scope, clause);
    }
    for (std::size_t i = first; i < n; ++i) {
      if (i > 0) out_ += ", ";
      expr(*operands[i], scope, 0, clause);
    }
    out_ += ")";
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
      chainCall(op == "+" ? "wm_add(" : "wm_cat(", operands, operands.size(), scope, clause);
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
      if (isEmptyString(left)) {
        out_ += "'' " + op + " coalesce(";
        expr(right, scope, 0);
        out_ += ", '')";
      } else {
        out_ += "coalesce(";
        expr(left, scope, 0);
        out_ += ", '') " + op + " ''";
      }
      return;
    }
    const int p = precedence(e);
    const bool comparison = p == kPrecEquality || p == kPrecRelational;
    if (comparison)
      operand(left, scope, p);
    else
      expr(left, scope, p, clause);
    out_ += op == "<>" ? " IS NOT " : " " + op + " ";
    if (comparison)
      operand(right, scope, p + 1);
    else
      expr(right, scope, p + 1, clause);
  }

  void call(const Expr& e, const Scope& scope, Clause clause) {
    out_ += e.text + "(";
    if (e.star) out_ += "*";
    if (e.distinct) out_ += "DISTINCT ";
    for (std::size_t i = 0; i < e.args.size(); ++i) {
      if (i) out_ += ", ";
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
        out_ += "wm_char(";
        expr(value, scope, 0);
        if (e.length >= 0) out_ += ", " + std::to_string(e.length);
        out_ += ")";
        return;
      case CastTo::Integer:
      case CastTo::Real:
        out_ += "CAST(";
        expr(value, scope, 0);
        out_ += entry->to == CastTo::Integer ? " AS INTEGER)" : " AS REAL)";
        return;
      case CastTo::Date:
        operand(value, scope, kPrecPrimary);
        return;
    }
  }

  const Catalog* catalog_;
  std::string out_;
  std::vector<std::string> params_;
};

TranslatedSql translate(std::string_view legacy, const Catalog* catalog) {
  Parser parser(legacy);
  Statement statement = parser.parseStatement();
  return Writer(catalog).write(statement);
}

}  // namespace

std::string foldName(std::string_view name) { return foldLetters(name, true); }

void Catalog::addColumn(std::string_view table, std::string_view column) {
  columns_[foldName(table)].insert(foldName(column));
}

bool Catalog::hasColumn(std::string_view table, std::string_view column) const {
  std::string key = foldName(table);
  if (db_ && read_.insert(key).second) load(key);
  auto it = columns_.find(key);
  return it != columns_.end() && it->second.count(foldName(column)) > 0;
}

// The columns of one table or view, of the depot and of the connection's scratch tables.
void Catalog::load(const std::string& table) const {
  static constexpr const char* kSql =
      "SELECT name FROM pragma_table_info(?1, 'main') UNION ALL SELECT name FROM pragma_table_info(?1, 'temp')";
  sqlite3* db = db_;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, kSql, -1, &stmt, nullptr) != SQLITE_OK)
    throw DbError(std::string("Cannot read the depot's tables: ") + sqlite3_errmsg(db));
  sqlite3_bind_text(stmt, 1, table.data(), static_cast<int>(table.size()), SQLITE_STATIC);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const unsigned char* s = sqlite3_column_text(stmt, 0);
    columns_[table].insert(foldName(std::string_view(s ? reinterpret_cast<const char*>(s) : "",
                                                     static_cast<std::size_t>(sqlite3_column_bytes(stmt, 0)))));
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE)
    throw DbError(std::string("Cannot read the depot's tables: ") + sqlite3_errmsg(db));
}

TranslatedSql translateSql(std::string_view legacy) { return translate(legacy, nullptr); }

TranslatedSql translateSql(std::string_view legacy, const Catalog& catalog) {
  return translate(legacy, &catalog);
}

}  // namespace data
