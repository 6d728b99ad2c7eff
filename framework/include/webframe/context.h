#pragma once
// The compiled-in record from which an application is built and run. The framework defines its
// shape; the program fills it once (context/ build_app_context) and it is immutable afterwards.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "webframe/acl.h"
#include "webframe/assets.h"

namespace webframe {

// The framework's own name (diagnostic tags) and version (the application's framework-version query).
inline constexpr std::string_view kFrameworkName = "webframe";
inline constexpr std::string_view kFrameworkVersion = "1.0.0";

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;    // empty: no pre-release part
  std::string build;  // empty: no build metadata
  std::string to_string() const;
  // Strict "MAJOR.MINOR.PATCH[-pre][+build]"; nullopt on anything else.
  static std::optional<SemVer> parse(std::string_view text);
};

struct Url {
  std::string scheme, host;
  std::optional<std::uint16_t> port;
  std::string path;  // always begins with "/"
  std::string text;  // the URL as given
  // Absolute URLs with an authority ("http://host:port/path"); nullopt on anything else.
  static std::optional<Url> parse(std::string_view text);
};

struct AppConfiguration {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string csp;  // the stored policy text; serving adds nonces and hashes to a copy
  std::optional<std::string> dev_csp;
  bool csp_modification = true;  // add nonces and hashes to script-src / style-src
  bool freeze_prototype = false;
  bool with_global_api = true;  // put PageApiScripts into every page
  Url dev_url;
  std::string frontend_dist;
  std::vector<std::string> bundle_icons;
};

struct PackageInformation {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

struct Icon {
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
  std::uint32_t width = 0, height = 0;
};

// Scripts that the framework puts into every page of every window, in order, before the page's
// own scripts run.
struct PageApiScripts {
  std::vector<std::string_view> scripts;
};

struct AppContext {
  AppConfiguration config;
  PackageInformation package;
  std::optional<Icon> default_window_icon;
  AssetProvider assets;
  CommandPermissions permissions;
  PageApiScripts page_api_scripts;
};

}  // namespace webframe
