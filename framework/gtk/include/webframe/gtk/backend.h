#pragma once
// The WebKitGTK backend's constants and platform seams. The application API is webframe/app.h.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "webframe/host.h"

namespace webframe::gtk {

// Pages are served under this scheme and host; the page origin is one constant for the backend
// (the stand-in services allow it in CORS).
inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "app://localhost";

// True for a URI of the application's own pages: "app://localhost/..." (or without a path).
bool is_app_uri(std::string_view uri);

// Decides whether a bridge message comes from a local page: the web view shows an application
// page and the relay, which runs only in the top-level frame, reports an application page too.
bool is_local_call(std::string_view webview_uri, std::string_view relay_href, bool relay_top);

// GIO launcher: the system's default handler for a URI; file items are shown through the file
// manager's D-Bus interface, or their folder is opened where no file manager answers.
class GioUrlLauncher final : public UrlLauncher {
 public:
  std::string open_url(std::string_view url) override;
  std::string reveal_items(const std::vector<std::string>& paths) override;
};

// Linux has no per-process DPI awareness switch: GTK scales per monitor already.
class LinuxDpiAwareness final : public DpiAwareness {
 public:
  std::intptr_t set_per_monitor_v2() override { return 1; }
};

}  // namespace webframe::gtk
