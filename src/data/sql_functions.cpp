// SQL functions that translated statements call (dialect.cpp writes the calls), registered
// on every connection of the depot:
//   upper(x), lower(x)  replace SQLite's ASCII-only versions: they also fold the Latin-1
//                       letters of UTF-8 text (æøå é ... <-> ÆØÅ É ...), so the title and
//                       name searches find "Ærø" when the user types "ærø".
//   wm_add(a, b, ...)   the dialect's "+": the sum when both are numbers, else the text of
//                       a followed by the text of b, a blank (NULL) counting as empty text;
//                       more operands fold from the left: wm_add(a, b, c) is (a + b) + c.
//   wm_cat(a, b, ...)   the dialect's "||": always text, a blank counting as empty text.
//   wm_char(x[, n])     cast(x as char(n)): the text of x cut to n characters.
//   instr(x, y)         SQLite's own instr(), the same answer for every pair of values,
//                       found sixteen places at a time instead of by a compare at every
//                       character: the free-word title search runs it over the search
//                       text of every title in the depot.
// A number becomes text as the pages show it: integers plainly, other numbers with up to
// 15 significant digits and no trailing zeros (520850.0 -> "520850").
#include "data/sql_functions.h"

#include <sqlite3.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "data/error.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace data {
namespace {

std::string realText(double d) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.15g", d);
  return buffer;
}

// The text of a value; NULL gives empty text.
std::string textOf(sqlite3_value* v) {
  switch (sqlite3_value_type(v)) {
    case SQLITE_NULL:
      return {};
    case SQLITE_INTEGER:
      return std::to_string(sqlite3_value_int64(v));
    case SQLITE_FLOAT:
      return realText(sqlite3_value_double(v));
    default: {
      const unsigned char* s = sqlite3_value_text(v);
      return std::string(s ? reinterpret_cast<const char*>(s) : "",
                         static_cast<std::size_t>(sqlite3_value_bytes(v)));
    }
  }
}

void resultText(sqlite3_context* ctx, const std::string& text) {
  sqlite3_result_text(ctx, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
}

// Changes the case of ASCII letters and of the Latin-1 letters U+00C0..U+00DE (capitals)
// and U+00E0..U+00FE (small), leaving × and ÷ and every other character alone. Bytes
// that are not valid UTF-8 pass through unchanged.
void changeCaseOf(char* text, std::size_t length, bool toUpper) {
  const unsigned char first = toUpper ? 'a' : 'A';  // the letters that change
  // Eight ASCII bytes at a time: a byte from `first` to `first` + 25 gets its 0x20 bit
  // flipped. Each byte is below 0x80, so adding to it carries into no other byte.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  std::size_t i = 0;
  for (; i + 8 <= length; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + i, 8);
    if (word & kHigh) break;
    const std::uint64_t fromFirst = (word + (0x80 - first) * kOnes) & kHigh;
    const std::uint64_t pastLast = (word + (0x80 - first - 26) * kOnes) & kHigh;
    word ^= (fromFirst & ~pastLast) >> 2;
    std::memcpy(text + i, &word, 8);
  }
  for (; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      if (static_cast<unsigned>(c - first) < 26u) text[i] = static_cast<char>(c ^ 0x20);
      continue;
    }
    if (c != 0xC3 || i + 1 >= length) continue;
    const unsigned char d = static_cast<unsigned char>(text[i + 1]);
    if (toUpper && d >= 0xA0 && d <= 0xBE && d != 0xB7) text[i + 1] = static_cast<char>(d - 0x20);
    if (!toUpper && d >= 0x80 && d <= 0x9E && d != 0x97) text[i + 1] = static_cast<char>(d + 0x20);
    ++i;
  }
}

std::string changeCase(std::string text, bool toUpper) {
  changeCaseOf(text.data(), text.size(), toUpper);
  return text;
}

// A text column (the common case: a title searched for a word) is changed in one copy
// that SQLite takes over, instead of a string of our own copied once more.
void caseFunction(sqlite3_context* ctx, sqlite3_value* v, bool toUpper) {
  const int type = sqlite3_value_type(v);
  if (type == SQLITE_NULL) return sqlite3_result_null(ctx);
  if (type != SQLITE_TEXT) return resultText(ctx, changeCase(textOf(v), toUpper));
  const unsigned char* s = sqlite3_value_text(v);
  const int length = sqlite3_value_bytes(v);
  // A short text (a name, a title) is changed on the stack and copied by SQLite into the
  // result's own buffer, which it keeps from row to row: no allocation per row.
  constexpr int kShort = 256;
  if (length < kShort) {
    char changed[kShort];
    if (length > 0) std::memcpy(changed, s, std::size_t(length));
    changeCaseOf(changed, std::size_t(length), toUpper);
    return sqlite3_result_text(ctx, changed, length, SQLITE_TRANSIENT);
  }
  char* changed = static_cast<char*>(sqlite3_malloc64(sqlite3_uint64(length) + 1));
  if (!changed) return sqlite3_result_error_nomem(ctx);
  std::memcpy(changed, s, std::size_t(length));
  changed[length] = '\0';
  changeCaseOf(changed, std::size_t(length), toUpper);
  sqlite3_result_text64(ctx, changed, sqlite3_uint64(length), sqlite3_free, SQLITE_UTF8);
}

void upperFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  caseFunction(ctx, argv[0], true);
}

void lowerFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  caseFunction(ctx, argv[0], false);
}

// Appends the text of a value (as textOf) without a copy of its own.
void appendText(std::string& out, sqlite3_value* v) {
  const int type = sqlite3_value_type(v);
  if (type == SQLITE_NULL) return;
  if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
    out += textOf(v);
    return;
  }
  const unsigned char* s = sqlite3_value_text(v);
  if (s) out.append(reinterpret_cast<const char*>(s), static_cast<std::size_t>(sqlite3_value_bytes(v)));
}

// The running value of a "+" chain: blank, a whole number, a number, or text.
struct Sum {
  enum class Kind { Null, Integer, Real, Text } kind = Kind::Null;
  long long i = 0;
  double d = 0;
  std::string text;

  void textFromNumber() {
    text = kind == Kind::Integer ? std::to_string(i) : kind == Kind::Real ? realText(d) : std::string();
    kind = Kind::Text;
  }
  // this + v by the rule of the pair: a sum of numbers (a blank adds nothing), else text.
  void add(sqlite3_value* v) {
    const int type = sqlite3_value_type(v);
    if (kind == Kind::Text) return appendText(text, v);
    if (type == SQLITE_NULL) return;
    if (type == SQLITE_INTEGER || type == SQLITE_FLOAT) {
      const bool whole = type == SQLITE_INTEGER;
      if (kind == Kind::Null) {
        kind = whole ? Kind::Integer : Kind::Real;
        i = whole ? sqlite3_value_int64(v) : 0;
        d = sqlite3_value_double(v);
        return;
      }
      long long sum;
      if (kind == Kind::Integer && whole && !__builtin_add_overflow(i, sqlite3_value_int64(v), &sum)) {
        i = sum;
        d = double(sum);
        return;
      }
      d = (kind == Kind::Integer ? double(i) : d) + sqlite3_value_double(v);
      kind = Kind::Real;
      return;
    }
    textFromNumber();
    appendText(text, v);
  }
};

void addFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  Sum sum;
  for (int k = 0; k < argc; ++k) sum.add(argv[k]);
  switch (sum.kind) {
    case Sum::Kind::Null: return sqlite3_result_null(ctx);
    case Sum::Kind::Integer: return sqlite3_result_int64(ctx, sum.i);
    case Sum::Kind::Real: return sqlite3_result_double(ctx, sum.d);
    case Sum::Kind::Text: return resultText(ctx, sum.text);
  }
}

void catFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  std::string text;
  for (int k = 0; k < argc; ++k) appendText(text, argv[k]);
  resultText(ctx, text);
}

void charFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
  std::string text = textOf(argv[0]);
  if (argc > 1 && sqlite3_value_type(argv[1]) != SQLITE_NULL) {
    long long limit = sqlite3_value_int64(argv[1]);
    std::size_t i = 0;
    for (long long chars = 0; i < text.size(); ++i) {
      const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
      if (starts && chars++ == limit) break;
    }
    text.resize(i);
  }
  resultText(ctx, text);
}

constexpr std::size_t kNowhere = std::string_view::npos;

// The first place at or after `from` where `needle` (not empty) starts in `hay`, or
// kNowhere. Sixteen places at a time are tested on the needle's first and last byte, and
// only the few that pass are compared whole: a title's search text is short, and most of
// its places hold neither byte.
std::size_t findBytes(std::string_view hay, std::string_view needle, std::size_t from) {
  const std::size_t n = needle.size();
  if (n > hay.size() || from > hay.size() - n) return kNowhere;
  const char* h = hay.data();
#if defined(__SSE2__)
  if (n >= 2) {
    const std::size_t lastPlace = hay.size() - n;
    const __m128i first = _mm_set1_epi8(needle[0]), last = _mm_set1_epi8(needle[n - 1]);
    // The places of the block at `at` whose first and last bytes match, as bits.
    auto candidates = [&](std::size_t at) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + at + n - 1));
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
    };
    auto whole = [&](std::size_t at, unsigned bits) {
      for (; bits; bits &= bits - 1) {
        const std::size_t place = at + static_cast<std::size_t>(__builtin_ctz(bits));
        if (std::memcmp(h + place + 1, needle.data() + 1, n - 2) == 0) return place;
      }
      return kNowhere;
    };
    std::size_t i = from;
    for (; i + 15 <= lastPlace; i += 16)
      if (const std::size_t place = whole(i, candidates(i)); place != kNowhere) return place;
    if (i > lastPlace) return kNowhere;
    // Fewer than sixteen places remain: the block that ends at the last place, without
    // the places already tested, when the text holds a whole block.
    if (lastPlace >= 15) {
      const std::size_t at = lastPlace - 15;
      return whole(at, candidates(at) & (0xFFFFu << (i - at)));
    }
    for (; i <= lastPlace; ++i)
      if (h[i] == needle[0] && h[i + n - 1] == needle[n - 1] && std::memcmp(h + i + 1, needle.data() + 1, n - 2) == 0)
        return i;
    return kNowhere;
  }
#endif
  const void* at = memmem(h + from, hay.size() - from, needle.data(), n);
  return at ? static_cast<std::size_t>(static_cast<const char*>(at) - h) : kNowhere;
}

// instr(x, y): the 1-based place of the first y in x, counted in characters (bytes when
// both are blobs); 0 when y is not in x, 1 for an empty y, NULL when either is NULL. In
// text a place is a character's first byte, or the very first byte, as SQLite counts it.
void instrFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  const int hayType = sqlite3_value_type(argv[0]), needleType = sqlite3_value_type(argv[1]);
  if (hayType == SQLITE_NULL || needleType == SQLITE_NULL) return sqlite3_result_null(ctx);
  const bool isText = hayType != SQLITE_BLOB || needleType != SQLITE_BLOB;
  // A blob's bytes are its text in a UTF-8 depot: no copy of the value is needed.
  auto bytesOf = [](sqlite3_value* v, int type) {
    const void* p = type == SQLITE_BLOB ? sqlite3_value_blob(v) : sqlite3_value_text(v);
    return std::string_view(static_cast<const char*>(p), p ? std::size_t(sqlite3_value_bytes(v)) : 0);
  };
  const std::string_view hay = bytesOf(argv[0], hayType), needle = bytesOf(argv[1], needleType);
  if (needle.empty()) {
    if (sqlite3_value_bytes(argv[1]) > 0) return sqlite3_result_error_nomem(ctx);
    return sqlite3_result_int(ctx, 1);
  }
  if (hay.empty() && sqlite3_value_bytes(argv[0]) > 0) return sqlite3_result_error_nomem(ctx);
  auto continues = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
  for (std::size_t from = 0;;) {
    const std::size_t place = findBytes(hay, needle, from);
    if (place == kNowhere) break;
    if (!isText) return sqlite3_result_int64(ctx, static_cast<sqlite3_int64>(place) + 1);
    if (place == 0 || !continues(hay[place])) {
      sqlite3_int64 characters = 1;
      for (std::size_t i = 1; i <= place; ++i) characters += !continues(hay[i]);
      return sqlite3_result_int64(ctx, characters);
    }
    from = place + 1;  // inside a character: no place of SQLite's count
  }
  sqlite3_result_int(ctx, 0);
}

using Function = void (*)(sqlite3_context*, int, sqlite3_value**);

struct FunctionEntry {
  const char* name;
  int args;  // -1: any number
  Function function;
};

// The functions, as translated statements call them.
constexpr FunctionEntry kFunctions[] = {
    {"upper", 1, upperFunction},   // overrides SQLite's ASCII-only upper()
    {"lower", 1, lowerFunction},   // overrides SQLite's ASCII-only lower()
    {"wm_add", -1, addFunction},   // the dialect's "+", two operands or a whole chain
    {"wm_cat", -1, catFunction},   // the dialect's "||", two operands or a whole chain
    {"wm_char", 1, charFunction},  // cast(x as char)
    {"wm_char", 2, charFunction},  // cast(x as char(n))
    {"instr", 2, instrFunction},   // SQLite's instr(), found faster
};

}  // namespace

void registerDialectFunctions(sqlite3* db) {
  constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
  for (const FunctionEntry& f : kFunctions) {
    if (sqlite3_create_function_v2(db, f.name, f.args, kFlags, nullptr, f.function, nullptr,
                                   nullptr, nullptr) != SQLITE_OK)
      throw DbError(std::string("Cannot register the SQL function ") + f.name + ": " +
                    sqlite3_errmsg(db));
  }
  // The translator writes every string as '...'; a "..." left in a statement must be a
  // name, never silently a string (SQLite's fallback for unknown quoted names).
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  // The dialect's LIKE tells capitals from small letters.
  char* error = nullptr;
  if (sqlite3_exec(db, "PRAGMA case_sensitive_like = ON", nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : "unknown error";
    sqlite3_free(error);
    throw DbError("Cannot make LIKE case-sensitive: " + message);
  }
}

}  // namespace data
