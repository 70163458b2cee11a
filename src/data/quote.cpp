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

}  // namespace data
