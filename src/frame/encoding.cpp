// Windows-1252 <-> UTF-8 by table: the code page differs from Latin-1 only in 0x80-0x9F.
#include "frame/encoding.h"

#include <cstdint>
#include <cstring>

namespace frame {
namespace {

// Unicode code points of Windows-1252 bytes 0x80..0x9F (undefined ones keep their C1 value).
constexpr uint16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

void appendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when invalid.
size_t decodeUtf8(std::string_view s, size_t i, uint32_t& cp) {
  unsigned char c = s[i];
  size_t len;
  if (c < 0x80) { cp = c; return 1; }
  if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; }
  else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; }
  else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; }
  else return 0;
  if (i + len > s.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    unsigned char d = s[i + k];
    if ((d & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (d & 0x3F);
  }
  if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

}  // namespace

std::string utf8FromCp1252(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (unsigned char c : bytes) {
    if (c < 0x80) out += char(c);
    else if (c < 0xA0) appendUtf8(out, kHigh[c - 0x80]);
    else appendUtf8(out, c);
  }
  return out;
}

namespace {

// The Windows-1252 byte of a code point; -1 when the code page has none.
int windows1252Byte(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return int(cp);
  for (int k = 0; k < 32; ++k)
    if (kHigh[k] == cp) return 0x80 + k;
  return -1;
}

// Walks UTF-8 text and calls putAscii(run) with each run of ASCII characters (the same
// bytes in Windows-1252), and put(byte, code point) with every other character's
// Windows-1252 byte (-1 when the code page lacks it). A byte that is no valid UTF-8 is
// taken as a Windows-1252 byte already: text that came in that code page. A page is
// mostly ASCII, so the runs are copied whole.
// The end of the run of ASCII characters from `i`: eight bytes at a time while none of
// them has its high bit set.
size_t asciiRunEnd(std::string_view text, size_t i) {
  const char* p = text.data();
  const size_t n = text.size();
  while (i + 8 <= n) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if (word & 0x8080808080808080ULL) break;
    i += 8;
  }
  while (i < n && static_cast<unsigned char>(p[i]) < 0x80) ++i;
  return i;
}

template <class PutAscii, class Put>
void forEachWindows1252Byte(std::string_view text, PutAscii putAscii, Put put) {
  for (size_t i = 0; i < text.size();) {
    size_t end = asciiRunEnd(text, i);
    if (end > i) putAscii(text.substr(i, end - i));
    if (end == text.size()) return;
    i = end;
    uint32_t cp;
    const size_t len = decodeUtf8(text, i, cp);
    if (len == 0) {
      const unsigned char c = text[i++];
      put(int(c), uint32_t(c));
      continue;
    }
    i += len;
    put(windows1252Byte(cp), cp);
  }
}

// The nearest Latin-1 text of the Windows-1252 characters at 0x80..0x9F, by byte; "?" for
// the five bytes the code page leaves undefined (their C1 control codes).
constexpr const char* kNearestLatin1[32] = {
    "EUR", "?",  ",",  "f", "\"", "...", "+", "+",    // 80-87
    "^",   "o/oo", "S", "<", "OE", "?",   "Z", "?",   // 88-8F
    "?",   "'",  "'",  "\"", "\"", "\xB7", "-", "-",  // 90-97
    "~",   "TM", "s",  ">", "oe", "?",   "z", "Y",    // 98-9F
};

}  // namespace

std::string cp1252FromUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachWindows1252Byte(text, [&](std::string_view ascii) { out += ascii; }, [&](int byte, uint32_t cp) {
    if (byte >= 0) out += char(byte);
    else out += "&#" + std::to_string(cp) + ";";
  });
  return out;
}

std::string latin1FromUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  forEachWindows1252Byte(text, [&](std::string_view ascii) { out += ascii; }, [&](int byte, uint32_t) {
    if (byte < 0) out += '?';
    else if (byte >= 0x80 && byte < 0xA0) out += kNearestLatin1[byte - 0x80];
    else out += char(byte);
  });
  return out;
}

bool isValidUtf8(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    uint32_t cp;
    size_t len = decodeUtf8(bytes, i, cp);
    if (!len) return false;
    i += len;
  }
  return true;
}

}  // namespace frame
