// The depot's pages compose SQL in the legacy dialect of the desktop system's engine
// (double-quoted strings, "+" for concatenation, table names with ".DB", True/False,
// cast(x as char(n)), ...). translateSql reads such a statement as a whole and writes
// the SQLite statement that means the same on our store.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace data {

struct TranslatedSql {
  std::string sql;                  // SQLite text; every legacy ":name" became a "?" in order
  std::vector<std::string> params;  // the names of those "?" in order (a name used twice appears twice)
};

// Translates one legacy statement. Throws DbError with a readable message when the
// text is not a statement of the dialect.
TranslatedSql translateSql(std::string_view legacy);

}  // namespace data
