// Danish order for the lists that sort names and titles: A-Z, then Æ, Ø, Å, with letter
// case (and accents) deciding only between otherwise equal texts, as the depot's desktop
// system sorts. The order is ICU's Danish collation, registered with SQLite under the
// name "dansk"; ICU is opened only by the requests whose pages sort texts beyond plain
// ASCII letters, digits and spaces.
#pragma once
#include <string_view>

struct sqlite3;

namespace data {

// The collation's name as statements write it: ... ORDER BY navn COLLATE dansk.
inline constexpr const char* kDanishCollation = "dansk";

// Registers the collation on the connection; ICU is opened by the first comparison that
// needs it. False when ICU is not there: nothing is registered, and the caller keeps
// SQLite's byte order.
bool registerDanishCollation(sqlite3* db);

// The comparison the registered collation makes (-1, 0 or 1): plain texts without ICU,
// the others by ICU.
int compareInDanish(std::string_view a, std::string_view b);
// ICU's own comparison of two texts (-1, 0 or 1), or 2 when ICU cannot be opened.
int compareByIcu(std::string_view a, std::string_view b);

}  // namespace data
