/*
 * Picks the data folder from the environment; an empty variable counts as unset, and no folder is
 * created here.
 */
#include "common/datadir.h"

#include <cstdlib>

namespace svc {

std::filesystem::path defaultDataDir(const std::string& name) {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg) return std::filesystem::path(xdg) / name;
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : ".") / ".local" / "share" / name;
}

}  // namespace svc
