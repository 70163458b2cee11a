// The machine's clock as the pages read it: one place that turns "now" into the depot's
// date and stamp texts.
#include "frame/clock.h"

namespace frame {

std::tm localNow() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  return tm;
}

std::string formatNow(const char* format) {
  const std::tm tm = localNow();
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

}  // namespace frame
