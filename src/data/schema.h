// The depot's tables: names, columns in the order whole-row appends rely on, and the
// indexes for the look-ups the pages make.
#pragma once
struct sqlite3;

namespace data {

// Creates every table and index of an empty depot (tables that exist are left alone).
void createSchema(sqlite3* db);

}  // namespace data
