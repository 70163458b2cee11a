#include "data/quote.h"

namespace data {

std::string quoteSql(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 2);
  for (char c : value) {
    if (c == '"') out += '"';
    out += c;
  }
  return out;
}

std::string quoteLike(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 4);
  for (char c : value) {
    if (c == '"') out += '"';
    if (c == '%' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string likePattern(std::string_view prefix, std::string_view value, std::string_view suffix) {
  std::string out = "\"";
  out += prefix;
  out += quoteLike(value);
  out += suffix;
  out += "\"";
  if (value.find_first_of("%_\\") != std::string_view::npos) out += " escape \"\\\"";
  return out;
}

// The person's class list holds the class as a whole entry. The depot lists every entry
// of every list in wm_elevklasse (kept by triggers), so the class's people are found
// through its index; the list itself is still tested, and a person without a number
// (whom wm_elevklasse cannot name) by the list alone. An empty class or one with a comma
// in it spans entries, and a class written as a date would be compared as a date: those
// are found by the list alone.
namespace {
bool startsAsDate(std::string_view s) {
  if (s.size() < 10) return false;
  for (size_t i = 0; i < 10; ++i)
    if ((i == 2 || i == 5) ? s[i] != '-' : (s[i] < '0' || s[i] > '9')) return false;
  return true;
}
}  // namespace

std::string classMember(std::string_view listColumn, std::string_view cls) {
  const std::string listed = std::string(listColumn) + " like " + likePattern("%,", cls, ",%");
  constexpr std::string_view kList = "klasse";
  if (cls.empty() || cls.find(',') != std::string_view::npos || startsAsDate(cls) || listColumn.size() < kList.size() ||
      listColumn.substr(listColumn.size() - kList.size()) != kList)
    return listed;
  const std::string number = std::string(listColumn.substr(0, listColumn.size() - kList.size())) + "elevnr";
  return "(" + number + " in (select elevnr from wm_elevklasse where klasse = \"" + quoteSql(cls) + "\") or " +
         number + " is null) and " + listed;
}

std::string upperEquals(std::string_view column, std::string_view value) {
  const std::string col(column), literal = "\"" + quoteSql(value) + "\"";
  const std::string exact = "upper(" + col + ") = " + literal;
  // An empty value also matches a blank column (a blank counts as empty text): no index.
  bool ascii = !value.empty();
  for (char c : value)
    if (static_cast<unsigned char>(c) >= 0x80 || c == '\0') ascii = false;
  if (!ascii) return exact;
  return "(" + col + " = " + literal + " collate nocase and " + exact + ")";
}

// instr compares text as it stands: no character of the class is a wildcard.
std::string classMemberOf(std::string_view listColumn, std::string_view classExpr) {
  return "instr(" + std::string(listColumn) + ", \",\"+" + std::string(classExpr) + "+\",\") > 0";
}

}  // namespace data
