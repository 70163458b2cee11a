// The one way a request value enters composed SQL. The pages put values between double
// quotes ("...VALUE..."); quoteSql makes any value a literal there: a double quote is
// doubled, so quotes, ";", "--", "%" and NUL bytes stay text and never change the
// statement. quoteLike does the same for values inside a LIKE pattern and also makes
// "%" and "_" match themselves; a pattern built from it needs the ESCAPE clause that
// likePattern adds.
#pragma once
#include <string>
#include <string_view>

namespace data {

std::string quoteSql(std::string_view value);
std::string quoteLike(std::string_view value);

// A LIKE pattern as a double-quoted literal: prefix, the value through quoteLike, suffix,
// followed by ` escape "\"` when the value held a "%", "_" or "\":
// ("%", "abc", "%") -> `"%abc%"`, ("%,", "1_a", ",%") -> `"%,1\_a,%" escape "\"`.
std::string likePattern(std::string_view prefix, std::string_view value, std::string_view suffix);

// Class membership, the one test every page uses for "the students of a class". A
// student's classes are the list in elev2.klasse, ",1a,1a Ma,2b," with a comma at both
// ends; a class belongs to the student when it is one whole entry of that list. A class
// name matches itself only: "1_a", "2%b", "3\c", quotes and Danish letters are text,
// never a pattern, and "1a" is not part of "1a Ma".
//
// classMember: the condition that the list in listColumn (elev2's klasse, with or without
// its table) holds the class cls, found through the index of the lists' entries, e.g.
// classMember("elev2.klasse", "1_a") -> `(elev2.elevnr in (select elevnr from wm_elevklasse
// where klasse = "1_a") or elev2.elevnr is null) and elev2.klasse like "%,1\_a,%" escape "\"`.
std::string classMember(std::string_view listColumn, std::string_view cls);
// The same test with the class taken from the statement's own rows (a column or an
// expression), e.g. classMemberOf("elev2.klasse", "hold2win.holdnr").
std::string classMemberOf(std::string_view listColumn, std::string_view classExpr);

// The condition `upper(column) = "value"` (the value through quoteSql; pages give it as
// upper() makes it, or as posted), e.g. a user name or a teacher's initials in any letter
// case. When the value is plain ASCII, a text whose upper() equals it is plain ASCII too
// and equals it with ASCII letters in any case; the condition then first asks for that
// (`column = "value" collate nocase`), which the depot's indexes kept with COLLATE NOCASE
// answer, and upper() keeps the answer exact:
// upperEquals("elev2.bruger", "BOOR02") ->
//   `(elev2.bruger = "BOOR02" collate nocase and upper(elev2.bruger) = "BOOR02")`.
std::string upperEquals(std::string_view column, std::string_view value);

}  // namespace data
