// The first stage of the SQL dialect translator (dialect.h): the tokenizer, the dialect's
// reserved words, and the small name helpers that the parser and the writers share. All of
// it is pure text work; nothing here knows a database.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace data::dialect {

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
// Blank tokens (white space, "--" and "/* */" comments) are returned like any other, so
// that the caller decides what to drop.
Token scanToken(std::string_view s, std::size_t pos);

// clang-format off
enum class Keyword {
  None, Add, All, Alter, And, As, Asc, Between, By, Case, Cast, Collate, Column, Cross, CurrentDate,
  CurrentTime, CurrentTimestamp, Delete, Desc, Distinct, Escape, Exists, False, From, Full,
  Group, Having, In, Inner, Insert, Into, Is, Join, Left, Like, Not, Null, On, Or, Order,
  Outer, Right, Select, Set, Table, True, Union, Update, Values, Where,
};
// clang-format on

// The keyword a bare word is, without regard to ASCII case; Keyword::None for a name.
Keyword keywordOf(std::string_view word);

bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// Folds Latin-1 capitals (U+00C0..U+00DE except ×) of UTF-8 text to lower case; ASCII
// letters only when `ascii` is set.
std::string foldLetters(std::string_view name, bool ascii);

// A table name as the dialect may write it, with or without ".db" in any letter case:
// stripDb("hold2win.DB") == "hold2win".
bool endsWithDb(std::string_view name);
std::string_view stripDb(std::string_view name);

// The text inside a quoted token, with doubled quotes made single: unquote("\"a\"\"b\"") == "a\"b".
std::string unquote(std::string_view token);

}  // namespace data::dialect
