#pragma once
// The desktop shell: process start-up, the main window and the hand-off of new-window requests.
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include "webframe/app.h"
#include "webframe/assets.h"
#include "webframe/context.h"
#include "webframe/host.h"

namespace torvanel {

using ContextBuilder = std::function<webframe::AppContext(webframe::AssetProvider)>;

// How a test executable changes the start-up; the product uses the defaults.
struct ShellOptions {
  ContextBuilder build_context;  // empty: the generated application context
  bool allow_automation = false;
  std::function<void(const std::string& timing)> dom_content_loaded_probe;
  std::optional<webframe::AppOptions::TestNetwork> test_network;
};

// The product's start-up: never returns; exit status 0 when the last window closes.
[[noreturn]] void run_desktop_shell();
[[noreturn]] void run_desktop_shell(const ShellOptions& options);

// A fatal error: one line on standard error, then the process ends with status 101.
[[noreturn]] void fatal(const std::string& message);

// Step 1: declares per-monitor DPI awareness; on refusal writes the diagnostic line and goes on.
void declare_dpi_awareness(webframe::DpiAwareness& dpi, std::ostream& err);
// "[webframe] SetProcessDpiAwarenessContext failed: 0x<result as u32, lower-case hex>\n"
std::string dpi_failure_line(std::intptr_t result);

// Step 6: runs `build` on a start-up thread with an 8 MiB stack and waits for it. A failure in
// `build` writes one line and ends the process with status 101; a thread that cannot be created
// is fatal.
webframe::AppContext build_context_on_startup_thread(const ContextBuilder& build,
                                                     webframe::AssetProvider assets);

// The setup step: creates the only window, "main".
webframe::Result<> setup_main_window(webframe::App& app);

// Every new-window request: two diagnostic lines at most, the URL emitted as
// "home-open-external", and always denied.
webframe::NewWindowResponse hand_off_new_window(webframe::EventEmitter& app, const std::string& url,
                                                const webframe::NewWindowFeatures& features,
                                                std::ostream& err);

inline constexpr std::size_t kStartupStackSize = std::size_t{8} * 1024 * 1024;
inline constexpr const char* kStartupThreadName = "gen-app-context";  // at most 15 characters

}  // namespace torvanel
