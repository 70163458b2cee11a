// Where a depot is. Line 1 of web_muno.ini (or the alias's WINMUNO_PATH) names either a
// folder holding depot.sqlite or a database on a PostgreSQL server, given as a libpq
// connection string: a URI ("postgresql://user@host/school") or keyword=value pairs
// ("host=/run/postgresql dbname=school"). One database (or schema) per school.
#pragma once
#include <string>
#include <string_view>

namespace data {

// Whether the location is a PostgreSQL connection string rather than a folder or an alias.
bool isPostgresLocation(std::string_view location);

// The location as a page, a log line or the admin tool may show it: a connection string
// loses its password (the URI's "user:password@" and every "password" parameter); any
// other location is returned as it is.
std::string locationForDisplay(std::string_view location);

}  // namespace data
