// Recall registration and order confirmation (/hjemkald, /konfirmer, /konfirmer_under):
// the small rules for reading their posted lines, kept apart so they can be tested alone.
#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace orders {

// A whole decimal integer, optionally signed: "123" -> 123, "-4" -> -4; "", "12a", " 1",
// "1.0" and numbers beyond 18 digits give nullopt.
std::optional<long long> parseInteger(std::string_view text);

// parseInteger, or the conversion error that the frame shows as its error page:
// "'abc' is not a valid integer value".
long long requireInteger(std::string_view text);

// The name part of a posted line: the text before its first "=" (the whole line if none).
std::string_view nameOfLine(std::string_view line);

// The key that names an order's sub-group boxes: "ho" + book number + class, every blank
// of the class written as "§": ("12", "2b  Fys") -> "ho122b§§Fys".
std::string subGroupRowKey(std::string_view book, std::string_view cls);

// A ticked recall box of the class-loan list, posted as class + "&" + book number + "=on".
// The class is the text before the last "&" of the name, the book number the text after
// it, so a class name holding "&" or "=" still reads whole: "3a&123=on" -> {"3a", "123"},
// "A&B&7=on" -> {"A&B", "7"}. A name without "&" gives the whole name as book text.
struct RecallBox {
  std::string cls;
  std::string book;
};
RecallBox splitRecallBox(std::string_view line);

// The row number of a student box of one sub-group: the name must be the group's row key,
// "_" and a number from 1 to the class's student count ("ho122b§§Fys_3" -> 3). Any other
// name (another order's box, the whole-class box "_0", a fixed-group box "_3_1", a row
// past the list) gives nullopt.
std::optional<size_t> studentRowOfBox(std::string_view name, std::string_view rowKey, size_t studentCount);

}  // namespace orders
