// SQL functions that the translated dialect relies on, registered on every connection:
// upper/lower that know the Danish letters, the "+" operator of the legacy dialect, and
// case-sensitive LIKE.
#pragma once
struct sqlite3;

namespace data {

// Registers the dialect's functions on a fresh connection and turns on case-sensitive LIKE.
void registerDialectFunctions(sqlite3* db);

}  // namespace data
