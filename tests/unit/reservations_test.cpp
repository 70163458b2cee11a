// The calendar arithmetic of the reservation page: which date texts are dates, where the
// school year starts, and day numbers across month, year and leap-day boundaries.
#include "pages/orders/reservations.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

using orders::CalendarDate;

TEST(ReservationDates, ParsesTheCalendarsTextsAndNothingElse) {
  struct Case {
    const char* text;
    bool valid;
    CalendarDate date;
  };
  const Case cases[] = {
      {"01-07-2027", true, {2027, 7, 1}},
      {"1-7-2027", true, {2027, 7, 1}},
      {"29-02-2028", true, {2028, 2, 29}},
      {"2027-07-01", true, {2027, 7, 1}},  // the stored ISO form of a date column
      {"29-02-2027", false, {}},           // no leap day in a common year
      {"31-11-2026", false, {}},
      {"00-01-2027", false, {}},
      {"01-13-2027", false, {}},
      {"01-07-27", false, {}},
      {"01-07-2027 ", false, {}},
      {"01/07/2027", false, {}},
      {"31-02-2027<script>", false, {}},
      {"", false, {}},
      {"-1-07-2027", false, {}},
      {"123-07-2027", false, {}},
  };
  EXPECT_EQ(orders::dateText({2027, 7, 1}), "01-07-2027");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto d = orders::parseDateText(c.text);
    ASSERT_EQ(d.has_value(), c.valid);
    if (!c.valid) continue;
    EXPECT_EQ(d->year, c.date.year);
    EXPECT_EQ(d->month, c.date.month);
    EXPECT_EQ(d->day, c.date.day);
  }
}

TEST(ReservationDates, SchoolYearStartsOnTheFirstOfAugust) {
  struct Case {
    CalendarDate today;
    int startYear;
  };
  const Case cases[] = {
      {{2027, 7, 31}, 2026},
      {{2027, 8, 1}, 2027},
      {{2027, 1, 1}, 2026},
      {{2026, 12, 31}, 2026},
  };
  for (const Case& c : cases) {
    CalendarDate start = orders::schoolYearStart(c.today);
    EXPECT_EQ(orders::dateText(start), orders::dateText({c.startYear, 8, 1})) << orders::dateText(c.today);
  }
}

TEST(ReservationDates, DayNumbersRoundTripAcrossBoundaries) {
  struct Case {
    CalendarDate from;
    CalendarDate to;
    long long days;
  };
  const Case cases[] = {
      {{2026, 8, 1}, {2027, 7, 31}, 364},  // a school year without a leap day ...
      {{2027, 8, 1}, {2028, 7, 31}, 365},  // ... and one with
      {{2026, 8, 1}, {2027, 8, 1}, 365},   // the last day of the day tables
      {{1970, 1, 1}, {1970, 1, 1}, 0},
      {{1999, 12, 31}, {2000, 3, 1}, 61},  // 2000 is a leap year
      {{2100, 2, 28}, {2100, 3, 1}, 1},    // 2100 is not
      {{1899, 12, 30}, {1970, 1, 1}, 25569},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(orders::dateText(c.from) + " .. " + orders::dateText(c.to));
    EXPECT_EQ(orders::dayNumber(c.to) - orders::dayNumber(c.from), c.days);
    EXPECT_EQ(orders::dateText(orders::dateOfDayNumber(orders::dayNumber(c.to))), orders::dateText(c.to));
  }
}

}  // namespace

// The box under the calendar names each class using copies that day once, in the order
// first used, without the list's separators.
TEST(ReservationDayClasses, ShowsEachClassOnceWithoutTheListsCommas) {
  const std::pair<const char*, const char*> cases[] = {
      {",", ""},                                      // a day nobody uses
      {"", ""},
      {",,1b Hi", "1b Hi"},                           // one class
      {",,1b Hi,2a  Ma,3c", "1b Hi, 2a  Ma, 3c"},     // blanks inside a name stay
      {",,1b Hi,2a Ma,1b Hi", "1b Hi, 2a Ma"},        // a class with a loan and a reservation
      {",,1b,1b Hi", "1b, 1b Hi"},                    // a name that begins another is another
  };
  for (const auto& [list, shown] : cases) EXPECT_EQ(orders::readableClassList(list), shown) << list;
}
