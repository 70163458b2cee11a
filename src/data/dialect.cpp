// Temporary pass-through until the translator lands.
#include "data/dialect.h"
namespace data {
TranslatedSql translateSql(std::string_view legacy) {
  TranslatedSql t;
  std::string s(legacy);
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '"') s[i] = '\'';
  }
  t.sql = s;
  return t;
}
}  // namespace data
