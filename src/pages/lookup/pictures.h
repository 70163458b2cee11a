// The pictures page (/billeder) and the single-picture reply (/image): the small rules
// that need no database, kept here so they can be tested alone.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lookup {

// A student number as a request or a stored row gives it: one to eighteen decimal
// digits and nothing else ("610" -> 610, "0610" -> 610). Anything else (empty, blanks,
// a sign, "../x", "1e3") is no student number: nullopt. Picture file names are made only
// from such numbers, so a name can never leave the picture folder.
std::optional<int64_t> parseStudentNumber(std::string_view text);

// A class name as the browser posts it back from the page's class list, which shows the
// names in upper case and (like every select) collapses runs of blanks: upper case,
// blank runs made one blank, no blanks at either end. "2x  Bi b " -> "2X BI B".
std::string classKey(std::string_view name);

}  // namespace lookup
