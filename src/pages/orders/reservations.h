// The reservation page (/reserver, /ludus_reserver): the calendar arithmetic of its
// school-year calendar, kept apart from the page so that it can be tested alone.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace orders {

struct CalendarDate {
  int year = 0;
  int month = 0;  // 1..12
  int day = 0;    // 1..31
};

// Whether the day exists: (2027, 2, 29) and (2026, 11, 31) do not.
bool isRealDate(int year, int month, int day);

// A date text as the calendar writes it, "dd-mm-yyyy" (one-digit day and month are
// accepted), or the stored ISO form "yyyy-mm-dd". Anything else, or a day that does not
// exist ("31-11-2026", "29-02-2027"), is nullopt.
std::optional<CalendarDate> parseDateText(std::string_view text);

// Days since 1970-01-01 (negative before), and back.
long long dayNumber(CalendarDate date);
CalendarDate dateOfDayNumber(long long days);

// "dd-mm-yyyy".
std::string dateText(CalendarDate date);

// The first of August that starts the school year holding `today`: of the same year from
// August on, of the year before until the end of July.
CalendarDate schoolYearStart(CalendarDate today);

// The classes of a day as the box under the calendar shows them: the day's list ("," then
// ",NAME" per use of copies) as the names, each once in the order first used, separated
// by ", ". ",,1b Hi,2a Ma,1b Hi" -> "1b Hi, 2a Ma"; "," -> "".
std::string readableClassList(std::string_view dayList);

// English three-letter month name, "Jan" .. "Dec".
const char* monthAbbreviation(int month);

}  // namespace orders
