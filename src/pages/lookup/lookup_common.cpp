// Shared pieces of the lookup pages; see lookup_common.h.
#include "pages/lookup/lookup_common.h"

#include "frame/clock.h"

namespace lookup {

// Builds the foot from the module's script name; it closes BODY and HTML, so it has to be the last
// text added to a page.
std::string pageFoot(frame::TWebModule1& m) {
  return "<hr>\r<a HREF=\"" + m.settings.scriptName + "/form\"> Til hoved-s&oslash;gebillede </a>\r</BODY></HTML>\r";
}

std::string todayIso() { return frame::formatNow("%Y-%m-%d"); }

// Any Sort value outside 0 to 3, negative ones included, gives an empty string, so the caller adds
// no order clause.
std::string bookSortLine(long long sort) {
  switch (sort) {
    case 0: return "order by bognummer";
    case 1: return "order by titel";
    case 2: return "order by forfatter";
    case 3: return "order by udlånte desc";
    default: return {};
  }
}

std::string isoDateOf(const data::Field& field) {
  std::string s = field.asString();
  auto digits = [&](size_t from, size_t n) {
    if (s.size() < from + n) return false;
    for (size_t i = from; i < from + n; ++i)
      if (s[i] < '0' || s[i] > '9') return false;
    return true;
  };
  // The digits helper checks the length before it reads any character. The size check of 10 guards
  // the reads of s[5] and s[7]. Day-month-year with dashes is put in year-month-day order.
  if (digits(0, 2) && s.size() >= 10 && s[2] == '-' && digits(3, 2) && s[5] == '-' && digits(6, 4))
    return s.substr(6, 4) + "-" + s.substr(3, 2) + "-" + s.substr(0, 2);
  // A value that is already year-first keeps only its first ten characters, so any time that
  // follows is dropped.
  if (digits(0, 4) && s.size() >= 10 && s[4] == '-' && digits(5, 2) && s[7] == '-' && digits(8, 2))
    return s.substr(0, 10);
  return {};
}

// The e-book test comes first, so an e-book shows blue even when it has been recalled.
std::string loanColourPrefix(bool ebog, bool hjemkaldt, const std::string& hjemdatoIso, const std::string& todayIso) {
  if (ebog) return "<font color=\"#0000FF\" >";
  if (!hjemkaldt) return {};
  // ISO dates compare as text; an empty date sorts before every day.
  return todayIso >= hjemdatoIso ? "<font color=\"#FF0000\" >" : "<font color=\"#008000\" >";
}

} // namespace lookup
