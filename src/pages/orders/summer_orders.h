// Next-year ("summer") orders: the small rules that the summer order page and the
// summer order lists share and that need no database, kept here so they can be tested
// alone. A next-year order is a `holdmidl` row; its teachers are those of its class in
// `holdfremtid`, whose `lærer` may hold several initials separated by commas.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orders {

// The caption of a next-year order's status: "OK" "Klar", "EJ" "Kan ikke udleveres",
// "SF" "Stoppet af fagansvarlig", "UD" "Liste udskrevet", empty for a new order; any
// other code is shown as it stands.
std::string summerStatusCaption(std::string_view status);

// A whole decimal integer with an optional sign, as book and order numbers are posted:
// "520850" -> 520850; "", " 5", "5a" and numbers beyond 18 digits give nullopt.
std::optional<long long> parseWholeNumber(std::string_view text);

// The book number as an integer, or data::DbError "'TEXT' is not a valid integer value"
// (the request then ends with the frame's error page).
long long bookNumberOrThrow(std::string_view text);

// One posted box of the order lists, named "<bognummer>,<class>" and posted as
// "<bognummer>,<class>=on": the book number is the text before the first ",", the class
// the text between that "," and the first "=" after it (to the end when there is none).
// A line without "," has an empty book number text: "520850,3a=on" -> {"520850", "3a"}.
struct OrderBox {
  std::string bookText;
  std::string className;
};
OrderBox parseOrderBox(std::string_view line);

// The teacher test of the next-year lists, one SQL condition on holdfremtid's `lærer`:
//   (upper(lærer) = upper("AB") or ","+upper(lærer)+"," like "%,"+upper("AB")+",%")
// The initials enter as literals: through data::quoteSql in the comparison and
// data::quoteLike in the pattern, with ` escape "\"` added after the pattern when a
// "%", "_" or "\" had to be escaped there.
std::string teacherMatchCondition(std::string_view initials);

}  // namespace orders
