#include "data/schema.h"
namespace data { void createSchema(sqlite3*) {} }
