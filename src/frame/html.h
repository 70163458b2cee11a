// Small text helpers the pages share: HTML escaping, the header block of handler-built
// pages, the space encoder and the value of a "name=value" line.
#pragma once
#include <string>
#include <string_view>

#include "frame/module.h"

namespace frame {

// Escapes & < > " and ' so that a request value shows as text, also inside attributes.
std::string htmlEscape(std::string_view text);
// The same escaped text appended to `out` (a long list's answer, without a string per value).
void htmlEscapeAppend(std::string& out, std::string_view text);

// Escapes a value for a double- or single-quoted JavaScript string inside an HTML
// script element: backslash, both quotes, "<" and line breaks.
std::string jsEscape(std::string_view text);

// Every blank becomes "%20": "2b En" -> "2b%20En".
std::string encodeSpaces(std::string_view text);

// Percent-encoding of bytes as addresses and gateway requests take them: letters,
// digits and "-._~" stay, every other byte becomes "%" and two upper-case hex digits:
// "a b&c" -> "a%20b%26c".
std::string percentEncode(std::string_view bytes);

// The part after the first "=", or the whole text when it has none: "a=b=c" -> "b=c".
std::string valueOfLine(std::string_view line);

// The header block of the lookup pages: title, logo, updated date, two header cells and
// an optional italic note, in a table of the given width.
std::string headerBlock(TWebModule1& m, int width, bool percent, const std::string& title,
                        const std::string& note, const std::string& rightCell, const std::string& leftCell);

// <Img ...> of the maker's logo as the `logo` tag shows it (align right).
std::string logoTag(TWebModule1& m);

// Colour conversion for HTML: pad to six characters with "FFFFFF" in front, then swap
// the first and third pairs (stored colours are blue-green-red): "C0FFFF" -> "FFFFC0",
// "FF" -> "FFFFFF".
std::string convertColour(std::string_view stored);

// The page colour: the name after "cl" ("clSilver" -> "Silver"), else the pairs swapped
// without padding ("FF8000" -> "0080FF").
std::string pageColour(std::string_view stored);

}  // namespace frame
