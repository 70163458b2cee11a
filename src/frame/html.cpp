// Shared HTML helpers.
#include "frame/html.h"

#include <cstdint>
#include <cstring>

namespace frame {

namespace {

// The characters a shown value must not carry as they are.
struct EscapeTable {
  bool special[256] = {};
  constexpr EscapeTable() {
    special[static_cast<unsigned char>('&')] = special[static_cast<unsigned char>('<')] = true;
    special[static_cast<unsigned char>('>')] = special[static_cast<unsigned char>('"')] = true;
    special[static_cast<unsigned char>('\'')] = true;
  }
};
constexpr EscapeTable kEscape;

// The first place from i on where p[0..n) holds a character to escape, or n. Shown values
// seldom hold one, so eight bytes are tested at a time: in each byte x, x|1 is 0x27 only
// for '&' and '\'', x|2 is 0x3E only for '<' and '>', and '"' is tested as it is (a byte
// of y is zero when (y - 1) & ~y has its high bit set, counted without false hits before
// the first zero). From a block that may hold one the table decides, byte by byte.
size_t nextSpecial(const char* p, size_t i, size_t n) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHighs = 0x8080808080808080ULL;
  const auto hasZeroByte = [](uint64_t y) { return (y - kOnes) & ~y & kHighs; };
  for (; i + 8 <= n; i += 8) {
    uint64_t x;
    std::memcpy(&x, p + i, 8);
    if (hasZeroByte((x | kOnes) ^ (kOnes * 0x27)) | hasZeroByte((x | (kOnes * 2)) ^ (kOnes * 0x3E)) |
        hasZeroByte(x ^ (kOnes * 0x22)))
      break;
  }
  while (i < n && !kEscape.special[static_cast<unsigned char>(p[i])]) ++i;
  return i;
}

}  // namespace

void htmlEscapeAppend(std::string& out, std::string_view text) {
  // Runs of characters that need no escape (nearly all) are copied whole.
  const char* p = text.data();
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    const size_t j = nextSpecial(p, i, n);
    out.append(p + i, j - i);
    if (j == n) return;
    switch (p[j]) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += "&#39;"; break;
    }
    i = j + 1;
  }
}

std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  htmlEscapeAppend(out, text);
  return out;
}

std::string jsEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\'': out += "\\'"; break;
      case '<': out += "\\x3C"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string encodeSpaces(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == ' ') out += "%20";
    else out += c;
  }
  return out;
}

std::string percentEncode(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~') {
      out += char(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

std::string valueOfLine(std::string_view line) {
  size_t eq = line.find('=');
  return std::string(eq == std::string_view::npos ? line : line.substr(eq + 1));
}

std::string convertColour(std::string_view stored) {
  std::string s(stored);
  if (s.size() < 6) s = std::string("FFFFFF").substr(0, 6 - s.size()) + s;
  if (s.size() < 6) return s;
  return s.substr(4, 2) + s.substr(2, 2) + s.substr(0, 2);
}

std::string pageColour(std::string_view stored) {
  if (stored.substr(0, 2) == "cl") return std::string(stored.substr(2));
  std::string s(stored);
  auto part = [&](size_t from) { return from < s.size() ? s.substr(from, 2) : std::string(); };
  return part(4) + part(2) + part(0);
}

std::string logoTag(TWebModule1& m) {
  return "<Img src=\"" + m.makerUrl("/munologo.jpg") + "\" Title=\"" + m.settings.logoTitle +
         "\" width=\"70\" height=\"31\" align=\"right\">";
}

std::string headerBlock(TWebModule1& m, int width, bool percent, const std::string& title,
                        const std::string& note, const std::string& rightCell, const std::string& leftCell) {
  const Settings& s = m.settings;
  std::string out = "<HTML><head><TITLE>" + title + "</TITLE>" + s.tableStyleBlock + "</head><body " +
                    s.bodyColorAttr + ">\r";
  out += "<Center><table width=" + std::to_string(width) + (percent ? "%" : "") + s.tableBackgroundAttr + " >";
  out += "<tr><td><img src=\"" + m.makerUrl("/munologo.jpg") + "\" Title=\"" + s.logoTitle +
         "\" width=\"70\" height=\"31\" align=\"left\"></td><td rowspan=2><h2>" + title + "</h2></td></tr>";
  out += "<tr><td>Opdateret: " + m.updatedDate() + "</td></tr>";
  out += "<tr><td><H3>" + leftCell + "</td><td><H3>" + rightCell + "</td></hr3></tr>";
  if (!note.empty()) out += "<tr><td colspan=2><p style=\"font-style:italic\">" + note + "</p></td></tr>";
  out += "</table>";
  return out;
}

}  // namespace frame
