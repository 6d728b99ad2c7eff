#pragma once
// The application API of the framework: the builder with its facilities and setup step, the
// running application with its event emission, and the window builder. The backend (GTK here)
// implements it; programs use only this header.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "webframe/context.h"

namespace webframe {

// A failure with its text; what a Rust-style framework would box.
struct Error {
  std::string message;
};

// A value or an error (g++ 12 has no std::expected).
template <class T = void>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}      // NOLINT: implicit on purpose
  Result(Error error) : v_(std::move(error)) {}  // NOLINT
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

template <>
class Result<void> {
 public:
  Result() = default;
  Result(Error error) : error_(std::move(error)) {}  // NOLINT
  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }
  const Error& error() const { return *error_; }

 private:
  std::optional<Error> error_;
};

// Delivers events from native code to page listeners.
class EventEmitter {
 public:
  virtual ~EventEmitter() = default;
  // Queues `payload` for every listener of `event` in every window; does not wait for them.
  virtual Result<> emit(std::string_view event, const nlohmann::json& payload) = 0;
};

// What a new-window request carried besides its URL. Handlers may ignore it.
struct NewWindowFeatures {
  std::optional<std::int32_t> x, y;
  std::optional<std::uint32_t> width, height;
};

// The framework opens no native window for a page's request: the handler is told, and the
// request is denied.
enum class NewWindowResponse { Deny };

using NewWindowHandler =
    std::function<NewWindowResponse(const std::string& url, const NewWindowFeatures& features)>;

class App;
class Window;

// The two link-opening facilities. Their command handlers live in the portable core; adding a
// facility adds its page script and lets its commands through to the access checker.
struct ShellFacility {};
struct OpenerFacility {
  bool open_links = false;  // inject the click script that hands links to the opener
  class Builder;
};
class OpenerFacility::Builder {
 public:
  Builder& open_js_links_on_click(bool on) {
    open_links_ = on;
    return *this;
  }
  OpenerFacility build() const { return OpenerFacility{open_links_}; }

 private:
  bool open_links_ = false;
};

using SetupHook = std::function<Result<>(App&)>;

// Content of a window: a path of the application's own pages, or an outside URL.
struct WebviewUrl {
  enum class Kind { App, External } kind = Kind::App;
  std::string value;  // "index.html" or "https://..."
  static WebviewUrl app(std::string path) { return {Kind::App, std::move(path)}; }
  static WebviewUrl external(std::string url) { return {Kind::External, std::move(url)}; }
};

struct WindowSettings {
  std::string label;
  WebviewUrl url;
  std::string title;
  double width = 800, height = 600;  // inner size, logical pixels
  std::optional<std::pair<double, double>> min_inner_size;
  bool resizable = true;
  bool maximized = false;
  bool visible = true;
  bool centered = false;
  bool fullscreen = false;
  bool devtools = false;
  NewWindowHandler on_new_window;
};

class WindowBuilder {
 public:
  WindowBuilder(App& app, std::string label, WebviewUrl url);
  WindowBuilder& title(std::string t);
  WindowBuilder& inner_size(double width, double height);
  WindowBuilder& min_inner_size(double width, double height);
  WindowBuilder& resizable(bool on);
  WindowBuilder& maximized(bool on);
  WindowBuilder& visible(bool on);
  WindowBuilder& center();
  WindowBuilder& fullscreen(bool on);
  WindowBuilder& devtools(bool on);
  WindowBuilder& on_new_window(NewWindowHandler handler);
  // Creates the window and its web view; the application keeps it until it is closed.
  Result<std::shared_ptr<Window>> build();
  const WindowSettings& settings() const { return s_; }

 private:
  App& app_;
  WindowSettings s_;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual std::string label() const = 0;
};

struct AppOptions {
  std::optional<ShellFacility> shell;
  std::optional<OpenerFacility> opener;
  SetupHook setup;
  // Test executables only: let a WebDriver session drive the application's window.
  bool allow_automation = false;
  // Test executables only: called on the main thread at each page's DOMContentLoaded with the
  // page's timing as JSON text: response, interactive, loaded (milliseconds from the navigation
  // start), origin (the navigation start) and served (the application files served since the
  // last call: [path, received, finished, bytes]), times since the epoch in milliseconds.
  std::function<void(const std::string& timing)> dom_content_loaded_probe;
  // Test executables only: route the web view's traffic through a test proxy and trust one
  // test certificate for one host (a stand-in for an outside site). Needs allow_automation.
  struct TestNetwork {
    std::string proxy_uri;
    std::string certificate_file;
    std::string host;
  };
  std::optional<TestNetwork> test_network;
};

class AppBuilder {
 public:
  AppBuilder() = default;  // the framework's defaults
  AppBuilder& plugin(ShellFacility f) {
    o_.shell = f;
    return *this;
  }
  AppBuilder& plugin(OpenerFacility f) {
    o_.opener = f;
    return *this;
  }
  AppBuilder& setup(SetupHook hook) {
    o_.setup = std::move(hook);
    return *this;
  }
  AppBuilder& allow_automation(bool on) {
    o_.allow_automation = on;
    return *this;
  }
  AppBuilder& dom_content_loaded_probe(std::function<void(const std::string&)> probe) {
    o_.dom_content_loaded_probe = std::move(probe);
    return *this;
  }
  AppBuilder& test_network(AppOptions::TestNetwork net) {
    o_.test_network = std::move(net);
    return *this;
  }
  // Initialises the toolkit and the web context on the calling (main) thread.
  Result<std::unique_ptr<App>> build(AppContext ctx);

 private:
  AppOptions o_;
};

class App : public EventEmitter {
 public:
  ~App() override = default;
  // Runs the event loop on the calling thread; calls the setup step once when the loop is ready
  // (a setup error ends the process with a fatal error). Returns when the last window has closed.
  virtual Result<> run() = 0;
  virtual const AppContext& context() const = 0;
  WindowBuilder window_builder(std::string label, WebviewUrl url) {
    return WindowBuilder(*this, std::move(label), std::move(url));
  }
  // Used by WindowBuilder::build.
  virtual Result<std::shared_ptr<Window>> create_window(WindowSettings settings) = 0;
};

}  // namespace webframe
