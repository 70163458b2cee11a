// SQL functions that the translated dialect relies on, registered on every connection:
// upper/lower that know the Danish letters, the "+" operator of the legacy dialect, and
// case-sensitive LIKE.
#pragma once
#include <string>
#include <vector>

struct sqlite3;

namespace data {

// Registers the dialect's functions on a fresh connection and turns on case-sensitive LIKE.
void registerDialectFunctions(sqlite3* db);

// The same functions for a depot in PostgreSQL, as statements that create them (and the
// domains and trigger functions the store's schema there uses) in the depot's schema;
// each can run again (sql_functions_postgres.cpp).
std::vector<std::string> postgresFunctionStatements();

}  // namespace data
