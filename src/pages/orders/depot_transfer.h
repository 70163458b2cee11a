// The depot's desktop system fetches the waiting web orders, recalls and individual loans
// as text items (/laesbestil) and removes what it has handled (/sletbestil, /sletenkelt).
// The item rules are kept here so they can be tested without a depot.
#pragma once
#include <string>
#include <string_view>

namespace orders {

// A value as the desktop system's reader can take it. The reader splits the answer at
// "<BR>" and strips the quotes, so a value must not hold an item break: a "<" that begins
// "<br>" (in any letter case) is written "&lt;", and a line break becomes a blank.
// Everything else stays as stored: "a<b" -> "a<b", "x<BR>y" -> "x&lt;BR>y".
std::string exportValue(std::string_view value);

// One item of the export: a double quote, key, "=", value, a double quote and "<BR>":
// ("Elevnr", "101") -> "\"Elevnr=101\"<BR>".
std::string exportItem(std::string_view key, std::string_view value);

// Whether a posted depot password matches the stored one (webparam.websmtpuser): equal
// without regard to letter case, Danish letters included. A depot without a stored
// password accepts none, so its orders cannot be read or removed by an empty post.
bool depotPasswordMatches(std::string_view posted, std::string_view stored);

}  // namespace orders
