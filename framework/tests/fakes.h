/*
 * Gives tests a complete command environment without a real window system. Bridge ties the parts
 * together: call builds a message, sends it to the dispatcher, and the dispatcher works on the
 * fake window, the fake launcher, the event bus and an emit function that appends to a list. Tests
 * then read the recorded state from the public members. A Bridge only borrows its context, which
 * has to live longer.
 */
#pragma once
// Stand-ins for the backend: a window with fixed answers and a launcher that records its calls.
#include <string>
#include <vector>

#include "webframe/bridge.h"
#include "webframe/host.h"

namespace webframe::testing {

// Answers are fixed except for label, title and the maximized state, which a test may set before a
// call.
class FakeWindow : public webframe::WindowHost {
 public:
  // Matches the default label of Bridge::call.
  std::string label_text = "main";
  std::string title_text = "Torvanel";
  bool maximized = true;
  int toggles = 0;
  std::vector<std::string> scripts;

  std::string label() const override { return label_text; }
  std::string title() const override { return title_text; }
  // At this scale the inner size of 2160 x 1350 physical pixels is 1440 x 900 logical ones, so
  // mixing up the units shows.
  double scale_factor() const override { return 1.5; }
  webframe::PhysicalPosition inner_position() const override { return {10, 20}; }
  // Inner and outer values differ on purpose and fit together: the content starts 2 to the right
  // of and 20 below the frame's corner.
  webframe::PhysicalPosition outer_position() const override { return {8, 0}; }
  webframe::PhysicalSize inner_size() const override { return {2160, 1350}; }
  webframe::PhysicalSize outer_size() const override { return {2164, 1380}; }
  bool is_fullscreen() const override { return false; }
  bool is_minimized() const override { return false; }
  bool is_maximized() const override { return maximized; }
  bool is_focused() const override { return true; }
  bool is_decorated() const override { return true; }
  bool is_resizable() const override { return true; }
  bool is_visible() const override { return true; }
  bool is_enabled() const override { return true; }
  bool is_always_on_top() const override { return false; }
  std::string theme() const override { return "light"; }
  std::optional<webframe::Monitor> current_monitor() const override { return monitor(); }
  std::optional<webframe::Monitor> primary_monitor() const override { return monitor(); }
  std::vector<webframe::Monitor> available_monitors() const override { return {monitor()}; }
  webframe::PhysicalPosition cursor_position() const override { return {5, 6}; }
  webframe::PhysicalPosition webview_position() const override { return {0, 0}; }
  webframe::PhysicalSize webview_size() const override { return {2160, 1350}; }
  // Both the new state and the number of calls are kept, since two toggles would leave the state
  // unchanged.
  void toggle_maximize() override {
    maximized = !maximized;
    ++toggles;
  }
  // Scripts are only stored in call order; nothing runs them.
  void eval_script(std::string script) override { scripts.push_back(std::move(script)); }

  static webframe::Monitor monitor() { return {"HDMI-1", {0, 0}, {2560, 1440}, 1.5}; }
};

class FakeLauncher : public webframe::UrlLauncher {
 public:
  std::vector<std::string> opened;
  std::vector<std::vector<std::string>> revealed;
  // The address is stored as a string of its own, because a view may not outlive the call.
  std::string open_url(std::string_view url) override {
    opened.emplace_back(url);
    return {};
  }
  std::string reveal_items(const std::vector<std::string>& paths) override {
    revealed.push_back(paths);
    return {};
  }
};

// One bridge over a context, as a backend would hold it.
struct Bridge {
  const webframe::AppContext& ctx;
  FakeWindow window;
  FakeLauncher launcher;
  webframe::EventBus events;
  std::vector<std::pair<std::string, nlohmann::json>> emitted;
  // Members are initialised in the order they are declared, so env has to stay below the ones it
  // names. Its lambda holds this, so a copied or moved Bridge would still record into the old
  // object.
  webframe::CommandEnv env{
      ctx, window, events, launcher,
      [this](std::string_view e, const nlohmann::json& p) { emitted.emplace_back(e, p); }};

  explicit Bridge(const webframe::AppContext& c) : ctx(c) {}

  webframe::CommandOutcome call(std::string cmd, nlohmann::json payload = nlohmann::json::object(),
                                bool local = true, std::string_view label = "main") {
    // The callback and error ids are arbitrary here, as the outcome comes back directly.
    webframe::InvokeMessage m{std::move(cmd), 1, 2, std::move(payload)};
    return webframe::dispatch_command(m, webframe::CallOrigin{label, local}, env);
  }
};

}  // namespace webframe::testing
