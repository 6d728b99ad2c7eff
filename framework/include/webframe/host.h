#pragma once
// What the portable command layer needs from a backend (GTK here, WebView2 on Windows): queries on
// the calling window and web view, and the platform seams. Everything runs on the main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace webframe {

struct PhysicalPosition {
  std::int32_t x = 0, y = 0;
};
struct PhysicalSize {
  std::uint32_t width = 0, height = 0;
};
struct Monitor {
  std::string name;
  PhysicalPosition position;
  PhysicalSize size;
  double scale_factor = 1.0;
};

class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual std::string label() const = 0;
  virtual std::string title() const = 0;
  virtual double scale_factor() const = 0;
  virtual PhysicalPosition inner_position() const = 0;
  virtual PhysicalPosition outer_position() const = 0;
  virtual PhysicalSize inner_size() const = 0;
  virtual PhysicalSize outer_size() const = 0;
  virtual bool is_fullscreen() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_focused() const = 0;
  virtual bool is_decorated() const = 0;
  virtual bool is_resizable() const = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_enabled() const = 0;
  virtual bool is_always_on_top() const = 0;
  virtual std::string theme() const = 0;  // "light" or "dark"
  virtual std::optional<Monitor> current_monitor() const = 0;
  virtual std::optional<Monitor> primary_monitor() const = 0;
  virtual std::vector<Monitor> available_monitors() const = 0;
  virtual PhysicalPosition cursor_position() const = 0;
  virtual PhysicalPosition webview_position() const = 0;
  virtual PhysicalSize webview_size() const = 0;
  virtual void toggle_maximize() = 0;
  // Runs JavaScript in the page's main world (callbacks and event delivery).
  virtual void eval_script(std::string script) = 0;
};

// Opens a URL (or file item) with the system's default handler. Linux: GIO.
class UrlLauncher {
 public:
  virtual ~UrlLauncher() = default;
  // Empty on success; otherwise the error text.
  virtual std::string open_url(std::string_view url) = 0;
  virtual std::string reveal_items(const std::vector<std::string>& paths) = 0;
};

// Per-monitor DPI awareness (Windows SetProcessDpiAwarenessContext); Linux always succeeds.
class DpiAwareness {
 public:
  virtual ~DpiAwareness() = default;
  // The call's raw result: greater than zero is success.
  virtual std::intptr_t set_per_monitor_v2() = 0;
};

}  // namespace webframe
