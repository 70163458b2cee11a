// The demo depot: a fictional Danish upper-secondary school, Nordvig Gymnasium, with its
// students, teachers, classes and teams, titles, class and individual loans, orders,
// reservations, next-year orders, start-page buttons and pictures. Everything is drawn
// from a fixed-seed generator, so the same day always gives the same depot; dates are
// placed relative to today so that recalled, overdue and reserved states show.
#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>

#include "tool/depot_file.h"

namespace tool {

enum class DemoSizeKind {
  kNormal,  // about 600 students, 40 teachers, 150 titles
  kLarge,   // the benchmark depot: about 2,000 students, 5,000 titles, 60,000 loans
};

struct DemoCounts {
  size_t students = 0;
  size_t teachers = 0;
  size_t classes = 0;
  size_t teams = 0;
  size_t titles = 0;
  size_t classLoans = 0;  // hold2win rows
  size_t loans = 0;       // ud2 rows
  size_t reservations = 0;
  size_t nextYearOrders = 0;  // holdmidl rows
};

// Fills an empty depot (made by createDepot) in one transaction and draws the button
// pictures into `imageDir`. `today` fixes the dates of the demo. `scale` multiplies the
// large depot's classes (so its students) and loans, for measuring how pages grow with a
// school; the titles and teachers stay as many.
DemoCounts buildDemoDepot(Depot& depot, DemoSizeKind size, const std::filesystem::path& imageDir,
                          std::chrono::sys_days today, int scale = 1);

// Today's date on the local clock, the date the CGI program compares with.
std::chrono::sys_days localToday();

}  // namespace tool
