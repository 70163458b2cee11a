// The pages travel in Windows-1252 (browsers read a page sent as "text/html" with no
// charset that way and post its forms in it); inside the program all text is UTF-8.
#pragma once
#include <string>
#include <string_view>

namespace frame {

// Windows-1252 bytes -> UTF-8. The five bytes that Windows-1252 leaves undefined map to
// the C1 control characters of the same number, so nothing is lost.
std::string utf8FromCp1252(std::string_view bytes);

// UTF-8 -> Windows-1252. A character that Windows-1252 lacks becomes an HTML numeric
// character reference ("&#8364;" style), never a silent loss; invalid UTF-8 bytes are
// taken as Windows-1252 bytes as they stand.
std::string cp1252FromUtf8(std::string_view text);

// UTF-8 -> ISO-8859-1 (Latin-1) for receivers that read Latin-1 only (an SMS provider):
// the characters Windows-1252 adds in 0x80-0x9F become their nearest Latin-1 text
// ("€" -> "EUR", "…" -> "...", curly quotes -> straight ones, "Œ" -> "OE", "–" -> "-"),
// never a control code; any other character beyond Latin-1, and the C1 control codes,
// become "?". Invalid UTF-8 bytes are taken as Windows-1252 bytes, as cp1252FromUtf8 does.
std::string latin1FromUtf8(std::string_view text);

// Checks that bytes are valid UTF-8.
bool isValidUtf8(std::string_view bytes);

}  // namespace frame
