// Pieces of the student loan lookup that have rules of their own ("/search", "/record").
#pragma once
#include <string>

#include "data/db.h"

namespace lookup {

// Before the student search opens: an empty number becomes 0 (a number that is not
// one fails with "'x' is not a valid integer value"); an empty surname becomes the
// character with code 3, which no surname holds. An empty user name stays as it is.
void Query1BeforeOpen(data::Query& query);

// A price as the loan list shows it: rounded to four significant digits, in Danish
// currency form with two decimals: 123.456 -> "kr. 123,50", 12345 -> "kr. 12.350,00".
std::string priceText(double value);

// The red warning under the loan list when `overdue` recalled books are past their date:
// the depot's recall text with its first "#ANTAL" (any letter case) replaced by the
// count, or the standard sentence when the depot has none. Empty when nothing is overdue.
std::string recallWarning(const std::string& recallText, int overdue);

}  // namespace lookup
