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

// The start-up probe's page script (test executables only; the start-up benchmark's bare window
// runs the same one). Its message is the page's own timing, in milliseconds from its navigation
// start, so the benchmark can say where the time went: when the document began (this script runs
// first in it), where the parser ended, the page's own performance marks, and when the last file
// from another host (the outside scripts and style sheet) loaded or failed.
inline constexpr std::string_view kDomContentLoadedProbeScript = R"JS((function () {
  var at = function (t) { return Math.round(t * 10) / 10; };
  var begun = at(performance.now()), outside = 0;
  var settled = function (event) {
    var url = event.target && (event.target.src || event.target.href);
    if (url && new URL(url, location.href).origin !== location.origin) outside = at(performance.now());
  };
  document.addEventListener('load', settled, true);
  document.addEventListener('error', settled, true);
  document.addEventListener('DOMContentLoaded', function () {
    var nav = performance.getEntriesByType('navigation')[0] || {};
    var marks = {};
    performance.getEntriesByType('mark').forEach(function (m) { marks[m.name] = at(m.startTime); });
    window.webkit.messageHandlers.probe.postMessage(JSON.stringify({
      origin: performance.timeOrigin,
      document: begun,
      response: at(nav.responseEnd || 0),
      interactive: at(nav.domInteractive || 0),
      loaded: at(performance.now()),
      marks: marks,
      outside: outside,
    }));
  });
})();)JS";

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
