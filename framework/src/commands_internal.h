#pragma once
// Command groups implemented in their own files; dispatch_command routes to them after the check.
#include <string_view>

#include <nlohmann/json.hpp>

#include "webframe/bridge.h"
#include "webframe/context.h"

namespace webframe::detail {

CommandOutcome path_command(std::string_view command, const nlohmann::json& args, const AppContext& ctx);
CommandOutcome menu_command(std::string_view command, const nlohmann::json& args, ResourceTable& resources);

// Argument helpers: a missing or mistyped argument throws ArgumentError with a message for the page.
struct ArgumentError {
  std::string message;
};
// A non-negative integer, however the JSON value stores it.
inline bool is_uint(const nlohmann::json& j) {
  return j.is_number_unsigned() || (j.is_number_integer() && j.get<std::int64_t>() >= 0);
}
const std::string& string_arg(const nlohmann::json& args, const char* name);
std::uint32_t rid_arg(const nlohmann::json& args, const char* name);

}  // namespace webframe::detail
