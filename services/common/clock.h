// Local wall-clock time as text, for records, logs and file names.
#pragma once

#include <string>

namespace svc {

// The current local time formatted with strftime's format.
std::string localTimeText(const char* format);

// "YYYY-MM-DD HH:mm:ss", local time.
inline std::string nowText() { return localTimeText("%Y-%m-%d %H:%M:%S"); }

}  // namespace svc
