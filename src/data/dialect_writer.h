// The translator's last stage: writing a parsed statement (dialect_tree.h) as SQL that
// our store runs. The rules it follows are listed at the top of dialect.cpp.
#pragma once
#include "data/dialect.h"
#include "data/dialect_tree.h"

namespace data::dialect {

// The SQLite statement for a parsed legacy statement. With a catalog, bare column names
// that several joined tables share are qualified by what it knows, and ORDER BY terms take
// its text collation; without one, by what the statement itself shows.
TranslatedSql writeSqlite(const Statement& statement, const Catalog* catalog);

}  // namespace data::dialect
