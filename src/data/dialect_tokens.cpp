// The dialect's tokenizer: one pure function that reads the kind and length of the token
// at a position from a table of character classes, the table of reserved words, and the
// name helpers (letter folding, ".db" suffixes, unquoting).
#include "data/dialect_tokens.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cstdint>

namespace data::dialect {
namespace {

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

}  // namespace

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

namespace {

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
    {"COLLATE", Keyword::Collate},                     // x COLLATE NOCASE: ASCII letters in any case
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

}  // namespace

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

// Every name of every statement is looked up here: a binary search over the list, which is
// kept in byte order.
constexpr bool inByteOrder() {
  for (std::size_t i = 1; i < std::size(kKeywords); ++i)
    if (!(kKeywords[i - 1].word < kKeywords[i].word)) return false;
  return true;
}
static_assert(inByteOrder(), "kKeywords must stay sorted");

Keyword keywordOf(std::string_view word) {
  constexpr std::size_t kLongest = [] {
    std::size_t n = 0;
    for (const KeywordEntry& e : kKeywords) n = e.word.size() > n ? e.word.size() : n;
    return n;
  }();
  if (word.empty() || word.size() > kLongest) return Keyword::None;
  char upper[kLongest];
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  const std::string_view key(upper, word.size());
  const KeywordEntry* end = std::end(kKeywords);
  const KeywordEntry* it =
      std::lower_bound(std::begin(kKeywords), end, key, [](const KeywordEntry& e, std::string_view k) { return e.word < k; });
  return it != end && it->word == key ? it->keyword : Keyword::None;
}

// ---------------------------------------------------------------------------------------
// Names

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

}  // namespace data::dialect
