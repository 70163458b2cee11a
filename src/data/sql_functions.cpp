#include "data/sql_functions.h"
namespace data { void registerDialectFunctions(sqlite3*) {} }
