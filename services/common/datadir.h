// Where a service keeps its database when no --data folder is given.
#pragma once

#include <filesystem>
#include <string>

namespace svc {

// $XDG_DATA_HOME/NAME, else $HOME/.local/share/NAME (the working folder stands in for an unset HOME).
std::filesystem::path defaultDataDir(const std::string& name);

}  // namespace svc
