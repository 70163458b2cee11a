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

std::string classMember(std::string_view listColumn, std::string_view cls) {
  return std::string(listColumn) + " like " + likePattern("%,", cls, ",%");
}

// instr compares text as it stands: no character of the class is a wildcard.
std::string classMemberOf(std::string_view listColumn, std::string_view classExpr) {
  return "instr(" + std::string(listColumn) + ", \",\"+" + std::string(classExpr) + "+\",\") > 0";
}

}  // namespace data
