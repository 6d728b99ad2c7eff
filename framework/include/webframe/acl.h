#pragma once
// Command permissions: manifests (the vocabulary of each command group), the resolved grant
// (CommandAllowList) and the run-time access checker.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace webframe {

struct Scope {
  std::vector<nlohmann::json> allow;
  std::vector<nlohmann::json> deny;
};

struct Permission {
  std::string identifier;  // "allow-set-title"
  std::vector<std::string> commands_allow;
  std::vector<std::string> commands_deny;
  Scope scope;
};

struct PermissionManifest {
  std::string group;                     // "core:window", "opener", ...
  std::vector<std::string> default_set;  // identifiers, in order
  std::map<std::string, Permission, std::less<>> permissions;
};

enum class ExecutionContext { Local, Remote };

struct CommandGrant {
  ExecutionContext context = ExecutionContext::Local;
  std::vector<std::string> window_patterns;   // glob patterns, here always {"main"}
  std::vector<std::string> webview_patterns;  // none
  std::optional<std::uint64_t> scope_id;
};

struct CommandAllowList {
  // "plugin:window|title" -> grants
  std::map<std::string, std::vector<CommandGrant>, std::less<>> commands;
  // group ("opener") -> its global scope
  std::map<std::string, Scope, std::less<>> global_scopes;
};

// Who is calling: the window's label and whether the page is local (the application's own origin,
// served from the embedded assets, in the top-level frame).
struct CallOrigin {
  std::string_view window_label;
  bool local_page = false;
};

// Glob match where "*" is any run of characters and "?" one character.
bool glob_match(std::string_view pattern, std::string_view text);

class AccessChecker {
 public:
  AccessChecker() = default;
  explicit AccessChecker(CommandAllowList grant) : grant_(std::move(grant)) {}

  // nullopt when allowed; otherwise the refusal text given to the page.
  std::optional<std::string> check(std::string_view command, const CallOrigin& origin) const;
  // The opener's URL scope: refused on any deny match, allowed only on an allow match ({"url": glob}).
  bool opener_url_allowed(std::string_view url) const;
  const CommandAllowList& grant() const { return grant_; }

 private:
  CommandAllowList grant_;
};

// The shell facility's default open pattern: ^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+
bool shell_open_allowed(std::string_view target);

struct CommandPermissions {
  std::vector<PermissionManifest> manifests;
  CommandAllowList allow_list;
  AccessChecker checker;
};

}  // namespace webframe
