// Danish order for the lists that sort names and titles: A-Z, then Æ, Ø, Å, with letter
// case (and accents) deciding only between otherwise equal texts, as the depot's desktop
// system sorts. The order is ICU's Danish collation, registered with SQLite under the
// name "dansk"; ICU is opened only by the requests whose pages sort text.
#pragma once
struct sqlite3;

namespace data {

// The collation's name as statements write it: ... ORDER BY navn COLLATE dansk.
inline constexpr const char* kDanishCollation = "dansk";

// Registers the collation on the connection, opening ICU on the first call of the
// process. False when ICU cannot be opened: nothing is registered, and the caller
// keeps SQLite's byte order.
bool registerDanishCollation(sqlite3* db);

}  // namespace data
