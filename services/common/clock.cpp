/*
 * Formats the current local time; the text must fit 63 characters plus its terminator.
 */
#include "common/clock.h"

#include <ctime>

namespace svc {

std::string localTimeText(const char* format) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

}  // namespace svc
