// Pieces shared by the handler-built lookup pages: the foot that leads back to the search
// page, and the colour a loan row gets (e-book, recalled, recall date ahead).
#pragma once
#include <string>

#include "data/db.h"
#include "frame/module.h"

namespace lookup {

// "<hr>" CR, the link back to {script}/form " Til hoved-s&oslash;gebillede ", "</BODY></HTML>" CR.
std::string pageFoot(frame::TWebModule1& m);

// Today as "yyyy-mm-dd" (the clock of the machine).
std::string todayIso();

// The order line of the book lists for their posted Sort value: 0 "order by bognummer",
// 1 "order by titel", 2 "order by forfatter", 3 "order by udlånte desc"; empty for any
// other value (the list keeps the database's order).
std::string bookSortLine(long long sort);

// A date field as "yyyy-mm-dd"; empty when the field is empty or holds no date.
std::string isoDateOf(const data::Field& field);

// The unclosed font tag that colours a loan: blue for an e-book; for a recalled loan red
// once its recall date has come (an empty date counts as long past), green while it lies
// ahead; nothing otherwise.
std::string loanColourPrefix(bool ebog, bool hjemkaldt, const std::string& hjemdatoIso, const std::string& todayIso);

} // namespace lookup
