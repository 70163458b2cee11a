// The machine's clock as the pages read it: the depot's dates and stamps (order times,
// hand-out days, recall days, mail dates) are all the local time of the web server.
#pragma once
#include <ctime>
#include <string>

namespace frame {

// The local time now, broken down.
std::tm localNow();

// The local time now in a strftime format: formatNow("%d-%m-%Y") -> "01-05-2026",
// formatNow("%Y-%m-%d %H:%M:%S") -> "2026-05-01 10:00:00". At most 63 bytes come back.
std::string formatNow(const char* format);

}  // namespace frame
