// The WebKitGTK backend: application, web context, scheme serving, windows and the page bridge.
#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "webframe/app.h"
#include "webframe/bridge.h"
#include "webframe/gtk/backend.h"
#include "webframe/serve.h"

namespace webframe {

// The builder just collects settings; no GTK object exists until build. It keeps a reference to
// the app, so the app must outlive it.
WindowBuilder::WindowBuilder(App& app, std::string label, WebviewUrl url) : app_(app) {
  s_.label = std::move(label);
  s_.url = std::move(url);
}
WindowBuilder& WindowBuilder::title(std::string t) {
  s_.title = std::move(t);
  return *this;
}
WindowBuilder& WindowBuilder::inner_size(double width, double height) {
  s_.width = width;
  s_.height = height;
  return *this;
}
// Ends up as a size request on the web view rather than on the window, so the minimum applies to
// the page area.
WindowBuilder& WindowBuilder::min_inner_size(double width, double height) {
  s_.min_inner_size = std::pair{width, height};
  return *this;
}
WindowBuilder& WindowBuilder::resizable(bool on) {
  s_.resizable = on;
  return *this;
}
WindowBuilder& WindowBuilder::maximized(bool on) {
  s_.maximized = on;
  return *this;
}
WindowBuilder& WindowBuilder::visible(bool on) {
  s_.visible = on;
  return *this;
}
WindowBuilder& WindowBuilder::center() {
  s_.centered = true;
  return *this;
}
WindowBuilder& WindowBuilder::fullscreen(bool on) {
  s_.fullscreen = on;
  return *this;
}
WindowBuilder& WindowBuilder::devtools(bool on) {
  s_.devtools = on;
  return *this;
}
WindowBuilder& WindowBuilder::on_new_window(NewWindowHandler handler) {
  s_.on_new_window = std::move(handler);
  return *this;
}
// Passes a copy of the settings, so the builder keeps its own. A second build on the same app is
// refused while the first window lives, because labels are unique.
Result<std::shared_ptr<Window>> WindowBuilder::build() { return app_.create_window(s_); }

namespace gtk {
namespace {

// The bridge's message handler lives in an isolated script world: page scripts (and frames of
// other origins) cannot reach it. The relay below, injected only into top-level application
// pages, is its one caller.
constexpr const char* kRelayWorld = "webframe-relay";
// This name also appears in the relay script as messageHandlers.webframe and in the signal detail
// "script-message-received::webframe". The three must change together, or page calls stop arriving
// without an error.
constexpr const char* kRelayHandler = "webframe";
// Top-level pages of other origins get the same relay in a world of their own, so that their
// calls are answered with a refusal instead of never settling.
constexpr const char* kRemoteRelayWorld = "webframe-remote-relay";
constexpr const char* kProbeWorld = "webframe-probe";
// Must match both messageHandlers.probe in the probe script and the "::probe" signal detail in
// add_user_scripts.
constexpr const char* kProbeHandler = "probe";

// CustomEvent details are handed across worlds only as primitives, so the page sends JSON text.
constexpr const char* kRelayScript = R"JS((function () {
  var handler = window.webkit.messageHandlers.webframe;
  document.addEventListener('webframe:ipc', function (event) {
    if (typeof event.detail !== 'string') return;
    handler.postMessage(
      JSON.stringify({ href: location.href, top: window === window.top, message: event.detail }),
    );
  });
})();)JS";

// A value that is not a string gives an empty result. That is not valid JSON, so on_bridge_message
// drops it and probe_timing falls back to an empty object.
std::string js_string(WebKitJavascriptResult* result) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return {};
  char* text = jsc_value_to_string(value);
  std::string out = text ? text : "";
  g_free(text);
  return out;
}

// GDK reports geometry in logical units, while Monitor carries physical pixels, so position and
// size are both multiplied by the scale: 1920x1080 at scale 2 becomes 3840x2160. A null monitor
// gives a default Monitor.
Monitor monitor_info(GdkMonitor* m) {
  Monitor out;
  if (!m) return out;
  GdkRectangle geo;
  gdk_monitor_get_geometry(m, &geo);
  int scale = gdk_monitor_get_scale_factor(m);
  const char* model = gdk_monitor_get_model(m);
  out.name = model ? model : "";
  out.position = {geo.x * scale, geo.y * scale};
  out.size = {static_cast<std::uint32_t>(geo.width * scale), static_cast<std::uint32_t>(geo.height * scale)};
  out.scale_factor = scale;
  return out;
}

class GtkApp;

// One native window with its web view. GtkApp holds it in windows_ by label; create builds the
// widgets, and the static on_ functions receive signals with this host as user data. The widget
// pointers are null before create and after on_destroy, yet callers may still hold a shared_ptr to
// the host, so public methods check them and fall back to defaults. Positions and sizes leave
// through scaled and scaled_size.
class GtkWindowHost final : public WindowHost, public Window {
 public:
  GtkWindowHost(GtkApp& app, WindowSettings settings) : app_(app), s_(std::move(settings)) {}
  ~GtkWindowHost() override;
  Result<> create();

  std::string label() const override { return s_.label; }
  std::string title() const override {
    const char* t = window_ ? gtk_window_get_title(window_) : nullptr;
    return t ? t : "";
  }
  double scale_factor() const override {
    return window_ ? gtk_widget_get_scale_factor(GTK_WIDGET(window_)) : 1.0;
  }
  // The origin of the GDK window, without the frame the window manager draws; outer_position uses
  // the frame extents instead. Before the window is realized there is no GDK window and the result
  // is 0, 0.
  PhysicalPosition inner_position() const override {
    int x = 0, y = 0;
    if (GdkWindow* w = gdk_window()) gdk_window_get_origin(w, &x, &y);
    return scaled(x, y);
  }
  PhysicalPosition outer_position() const override {
    GdkRectangle r{};
    if (GdkWindow* w = gdk_window()) gdk_window_get_frame_extents(w, &r);
    return scaled(r.x, r.y);
  }
  PhysicalSize inner_size() const override {
    int w = 0, h = 0;
    if (window_) gtk_window_get_size(window_, &w, &h);
    return scaled_size(w, h);
  }
  PhysicalSize outer_size() const override {
    GdkRectangle r{};
    if (GdkWindow* w = gdk_window()) gdk_window_get_frame_extents(w, &r);
    return scaled_size(r.width, r.height);
  }
  bool is_fullscreen() const override { return state() & GDK_WINDOW_STATE_FULLSCREEN; }
  bool is_minimized() const override { return state() & GDK_WINDOW_STATE_ICONIFIED; }
  bool is_maximized() const override { return window_ && gtk_window_is_maximized(window_); }
  bool is_focused() const override { return window_ && gtk_window_is_active(window_); }
  bool is_decorated() const override { return window_ && gtk_window_get_decorated(window_); }
  bool is_resizable() const override { return window_ && gtk_window_get_resizable(window_); }
  bool is_visible() const override { return window_ && gtk_widget_get_visible(GTK_WIDGET(window_)); }
  bool is_enabled() const override { return window_ && gtk_widget_get_sensitive(GTK_WIDGET(window_)); }
  bool is_always_on_top() const override { return state() & GDK_WINDOW_STATE_ABOVE; }
  // Dark if the application preference says so or the theme name contains either spelling, as in
  // "Adwaita-dark". g_object_get returns a copy of the name, which has to be freed here.
  std::string theme() const override {
    gboolean dark = FALSE;
    char* name = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, "gtk-theme-name",
                 &name, nullptr);
    bool is_dark = dark || (name && g_strrstr(name, "dark")) || (name && g_strrstr(name, "Dark"));
    g_free(name);
    return is_dark ? "dark" : "light";
  }
  std::optional<Monitor> current_monitor() const override {
    GdkWindow* w = gdk_window();
    if (!w) return std::nullopt;
    GdkMonitor* m = gdk_display_get_monitor_at_window(gdk_window_get_display(w), w);
    if (!m) return std::nullopt;
    return monitor_info(m);
  }
  // Some displays name no primary monitor; the first one then stands in for it. nullopt is left
  // for a display with no monitors.
  std::optional<Monitor> primary_monitor() const override {
    GdkMonitor* m = gdk_display_get_primary_monitor(gdk_display_get_default());
    if (!m && gdk_display_get_n_monitors(gdk_display_get_default()) > 0)
      m = gdk_display_get_monitor(gdk_display_get_default(), 0);
    if (!m) return std::nullopt;
    return monitor_info(m);
  }
  std::vector<Monitor> available_monitors() const override {
    std::vector<Monitor> out;
    GdkDisplay* d = gdk_display_get_default();
    const int n = gdk_display_get_n_monitors(d);
    out.reserve(static_cast<std::size_t>(std::max(n, 0)));
    for (int i = 0; i < n; ++i) out.push_back(monitor_info(gdk_display_get_monitor(d, i)));
    return out;
  }
  // The pointer position is in desktop coordinates but is scaled with this window's factor, not
  // with that of the monitor under the pointer.
  PhysicalPosition cursor_position() const override {
    GdkDisplay* d = gdk_display_get_default();
    GdkSeat* seat = gdk_display_get_default_seat(d);
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    int x = 0, y = 0;
    if (pointer) gdk_device_get_position(pointer, nullptr, &x, &y);
    return scaled(x, y);
  }
  // Relative to the window's own top left corner, not to the screen, unlike inner_position.
  PhysicalPosition webview_position() const override {
    int x = 0, y = 0;
    if (window_ && view_)
      gtk_widget_translate_coordinates(GTK_WIDGET(view_), GTK_WIDGET(window_), 0, 0, &x, &y);
    return scaled(x, y);
  }
  PhysicalSize webview_size() const override {
    if (!view_) return {};
    return scaled_size(gtk_widget_get_allocated_width(GTK_WIDGET(view_)),
                       gtk_widget_get_allocated_height(GTK_WIDGET(view_)));
  }
  void toggle_maximize() override {
    if (!window_) return;
    if (gtk_window_is_maximized(window_))
      gtk_window_unmaximize(window_);
    else
      gtk_window_maximize(window_);
  }
  // Fire and forget: no callback is passed, so the script's result and its errors go unseen. The
  // null world name runs it in the page's own world, where the page's callbacks live. After the
  // window is gone the script is dropped.
  void eval_script(std::string script) override {
    if (!view_) return;
    webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }

  WebKitWebView* view() const { return view_; }
  // Destroying the widget runs on_destroy synchronously, which may release this host. Do not touch
  // members after this call.
  void close() {
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
  }

 private:
  GdkWindow* gdk_window() const { return window_ ? gtk_widget_get_window(GTK_WIDGET(window_)) : nullptr; }
  // Without a GDK window no flag is set, so is_fullscreen, is_minimized and is_always_on_top
  // answer false for a window that was never realized.
  GdkWindowState state() const {
    GdkWindow* w = gdk_window();
    return w ? gdk_window_get_state(w) : GdkWindowState{};
  }
  PhysicalPosition scaled(int x, int y) const {
    int s = static_cast<int>(scale_factor());
    return {x * s, y * s};
  }
  // Clamped before the cast, because a negative int would wrap: -1 would turn into 4294967295.
  PhysicalSize scaled_size(int w, int h) const {
    int s = static_cast<int>(scale_factor());
    return {static_cast<std::uint32_t>(std::max(0, w * s)), static_cast<std::uint32_t>(std::max(0, h * s))};
  }

  void add_user_scripts(WebKitUserContentManager* ucm);
  void hand_off(const char* uri);
  void on_bridge_message(const std::string& text);

  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*, WebKitHitTestResult*,
                                  gpointer self);
  static void on_view_close(WebKitWebView*, gpointer self);
  static void on_destroy(GtkWidget*, gpointer self);

  GtkApp& app_;
  // Kept after create: the label, the devtools flag and the new-window handler are read by later
  // signals.
  WindowSettings s_;
  // Raw pointers without a reference of their own. GTK keeps the toplevel alive until it is
  // destroyed, and the view is its child, so on_destroy has to null both.
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

// Owns the web context, the event bus and the windows. init prepares the context, run calls the
// setup hook and then the main loop, and window_destroyed ends that loop with the last window. Its
// raw address is the user data of the scheme and automation callbacks, so the object must not move
// after init.
class GtkApp final : public App {
 public:
  GtkApp(AppContext ctx, AppOptions options) : ctx_(std::move(ctx)), o_(std::move(options)) {}
  // Windows go first, while the web context their views were made with is still referenced. Each
  // host's destructor disconnects its destroy handler, so window_destroyed does not alter the map
  // while it is being cleared.
  ~GtkApp() override {
    windows_.clear();
    if (web_ctx_) g_object_unref(web_ctx_);
    if (data_manager_) g_object_unref(data_manager_);
  }

  Result<> init();
  Result<> run() override;
  const AppContext& context() const override { return ctx_; }
  Result<std::shared_ptr<Window>> create_window(WindowSettings settings) override;

  // Runs one script per listener in the window that registered it. A listener whose window has
  // already gone is skipped. An exception, such as JSON that cannot be serialized, becomes an
  // Error for the caller.
  Result<> emit(std::string_view event, const nlohmann::json& payload) override {
    try {
      for (const auto& l : events_.listeners_of(event)) {
        auto it = windows_.find(l.window_label);
        if (it == windows_.end()) continue;
        it->second->eval_script(event_script(l, event, payload));
      }
    } catch (const std::exception& ex) {
      return Error{ex.what()};
    }
    return {};
  }

  const AppOptions& options() const { return o_; }
  WebKitWebContext* web_context() const { return web_ctx_; }
  EventBus& events() { return events_; }
  UrlLauncher& launcher() { return launcher_; }
  // Listeners are dropped before the host. The erase may free the host, so label must not refer to
  // a string inside it; on_destroy passes a copy. The running_ test matters because a window can
  // also close during setup, when there is no main loop to quit.
  void window_destroyed(const std::string& label) {
    events_.drop_window(label);
    windows_.erase(label);
    if (windows_.empty() && running_) gtk_main_quit();
  }
  // With the probe on: the page's timing with the requests this process served since the last
  // DOMContentLoaded ([path, received, finished, bytes], epoch milliseconds), for the probe.
  std::string probe_timing(const std::string& page) {
    // Parsing with exceptions off turns bad text into a discarded value. An empty object replaces
    // it, so the served requests are reported even when the page's part is unusable.
    nlohmann::json timing = nlohmann::json::parse(page, nullptr, false);
    if (!timing.is_object()) timing = nlohmann::json::object();
    timing["served"] = std::move(served_);
    // A moved-from value is null; resetting it makes an interval without requests report an empty
    // array instead of null.
    served_ = nlohmann::json::array();
    return timing.dump();
  }
  // Map order decides, so with several windows the automation session gets the view whose label
  // sorts first.
  WebKitWebView* automation_view() const {
    for (const auto& [label, w] : windows_)
      if (w->view()) return w->view();
    return nullptr;
  }

 private:
  static void serve(WebKitURISchemeRequest* request, gpointer self);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);

  AppContext ctx_;
  AppOptions o_;
  // This and the web context are references owned here and released in the destructor. They stay
  // null if init fails early.
  WebKitWebsiteDataManager* data_manager_ = nullptr;
  WebKitWebContext* web_ctx_ = nullptr;
  EventBus events_;
  GioUrlLauncher launcher_;
  std::map<std::string, std::shared_ptr<GtkWindowHost>> windows_;
  // True only while gtk_main runs, so that window_destroyed knows whether there is a loop to quit.
  bool running_ = false;
  // Filled by serve only when the probe is on, and emptied by each probe_timing call.
  nlohmann::json served_ = nlohmann::json::array();
};

// Uses the wall clock rather than a steady one, so that the values can be set against the page's
// performance.timeOrigin, also in epoch milliseconds: an origin of 1000000 and a request at
// 1000250 means 250 ms into the navigation.
double epoch_ms() {
  return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// ---- the application ----

Result<> GtkApp::init() {
  if (!o_.allow_automation) {
    // Remote inspection and automation come in through these variables; the product window has
    // no developer tools and takes no automation, whatever its environment says.
    g_unsetenv("WEBKIT_INSPECTOR_SERVER");
    g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  }
  if (!gtk_init_check(nullptr, nullptr)) return Error{"cannot open the display"};
  // An empty identifier would add nothing to the paths built below, and the storage would land
  // directly in the user's shared data and cache roots.
  if (ctx_.config.identifier.empty()) return Error{"the configuration has no identifier"};

  // Persistent storage under the identifier, so localStorage survives restarts.
  char* data_dir = g_build_filename(g_get_user_data_dir(), ctx_.config.identifier.c_str(), nullptr);
  char* cache_dir = g_build_filename(g_get_user_cache_dir(), ctx_.config.identifier.c_str(), nullptr);
  data_manager_ = webkit_website_data_manager_new("base-data-directory", data_dir, "base-cache-directory",
                                                  cache_dir, nullptr);
  g_free(data_dir);
  g_free(cache_dir);
  web_ctx_ = webkit_web_context_new_with_website_data_manager(data_manager_);

  // Registered before any window exists, so the first load already finds its handler. The
  // temporary string supplies the terminating zero that a string_view does not promise.
  webkit_web_context_register_uri_scheme(web_ctx_, std::string(kAppScheme).c_str(), &GtkApp::serve, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_ctx_);
  // Secure, so the page is a secure context; CORS-enabled, because module scripts (and the built
  // page's crossorigin links) are CORS requests.
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAppScheme).c_str());

  if (o_.allow_automation) {
    webkit_web_context_set_automation_allowed(web_ctx_, TRUE);
    g_signal_connect(web_ctx_, "automation-started", G_CALLBACK(&GtkApp::on_automation_started), this);
    // Nested under allow_automation, so a proxy or an extra certificate has no effect in an
    // application that takes no automation.
    if (o_.test_network) {
      const auto& net = *o_.test_network;
      if (!net.proxy_uri.empty()) {
        WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(net.proxy_uri.c_str(), nullptr);
        webkit_website_data_manager_set_network_proxy_settings(data_manager_,
                                                               WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
        webkit_network_proxy_settings_free(proxy);
      }
      if (!net.certificate_file.empty()) {
        GError* err = nullptr;
        GTlsCertificate* cert = g_tls_certificate_new_from_file(net.certificate_file.c_str(), &err);
        // Returning here fails AppBuilder::build; the app's destructor then releases the context
        // and data manager made above.
        if (!cert) {
          std::string msg = err ? err->message : "unreadable";
          if (err) g_error_free(err);
          return Error{"test certificate: " + msg};
        }
        // The exception covers this one certificate on this one host; other hosts keep the normal
        // checks.
        webkit_web_context_allow_tls_certificate_for_host(web_ctx_, cert, net.host.c_str());
        g_object_unref(cert);
      }
    }
  }
  return {};
}

// Answers a request for the application scheme: the path goes through serve_request, and the
// result is wrapped as a stream with status, type and headers. A null path is looked up as the
// empty string.
void GtkApp::serve(WebKitURISchemeRequest* request, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  const bool timed = static_cast<bool>(app->o_.dom_content_loaded_probe);
  const double received = timed ? epoch_ms() : 0;
  const char* path = webkit_uri_scheme_request_get_path(request);
  ServedResponse r = serve_request(app->ctx_, path ? path : "");

  // g_bytes_new copies the body, so the stream stays valid after r goes out of scope while WebKit
  // is still reading. The unrefs that follow drop local references; the stream and the response
  // hold their own.
  GBytes* bytes = g_bytes_new(r.body.data(), r.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(r.body.size()));
  g_object_unref(stream);
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(r.status), nullptr);
  // The response's MIME type decides how WebKit treats the body (module scripts need a JavaScript
  // type); the full type with its parameters also goes into the headers.
  std::string mime = r.content_type.substr(0, r.content_type.find(';'));
  // Gets the bare type, for example "text/html" cut from "text/html; charset=utf-8". Without a
  // semicolon the whole string is used.
  webkit_uri_scheme_response_set_content_type(response, mime.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", r.content_type.c_str());
  if (r.csp) soup_message_headers_append(headers, "Content-Security-Policy", r.csp->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  // received was taken on entry, so the interval includes resolving the file and building the
  // response. It ends when the response is handed over, not when WebKit has read it.
  if (timed) app->served_.push_back({path ? path : "", received, epoch_ms(), r.body.size()});
}

void GtkApp::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, app->ctx_.config.product_name.c_str());
  const SemVer& v = app->ctx_.package.version;
  webkit_application_info_set_version(info, static_cast<guint64>(v.major), static_cast<guint64>(v.minor),
                                      static_cast<guint64>(v.patch));
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session drives the window the setup step made; it never gets a window of its own.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) -> WebKitWebView* {
                     // The view returned here has to be one made with is-controlled-by-automation
                     // set, which create does when allow_automation is on.
                     return static_cast<GtkApp*>(data)->automation_view();
                   }),
                   app);
}

// The setup hook runs before the main loop and is expected to create at least one window, since
// otherwise nothing would ever end the loop. A failing hook ends the whole process with status
// 101, without destructors, and does not return an Error.
Result<> GtkApp::run() {
  if (o_.setup) {
    Result<> r = o_.setup(*this);
    if (!r) {
      std::fprintf(stderr, "Failed to setup app: error encountered during setup hook: %s\n",
                   r.error().message.c_str());
      std::fflush(stderr);
      std::_Exit(101);
    }
  }
  if (windows_.empty()) return Error{"the setup step created no window"};
  running_ = true;
  gtk_main();
  running_ = false;
  return {};
}

// The label is checked before settings is moved into the host. The host enters the map only after
// create succeeds, so a failed window leaves no entry behind and its label can be used again.
Result<std::shared_ptr<Window>> GtkApp::create_window(WindowSettings settings) {
  if (settings.label.empty()) return Error{"a window needs a label"};
  if (windows_.count(settings.label))
    return Error{"a window labelled `" + settings.label + "` already exists"};
  auto host = std::make_shared<GtkWindowHost>(*this, std::move(settings));
  if (Result<> r = host->create(); !r) return r.error();
  windows_[host->label()] = host;
  return std::shared_ptr<Window>(host);
}

// ---- windows ----

GtkWindowHost::~GtkWindowHost() {
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    if (view_) g_signal_handlers_disconnect_by_data(view_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

// Sets up everything a page finds at document start, and the route back: a page event reaches a
// relay script in an isolated world, which posts to a handler that ends in on_bridge_message. It
// has to run before the view is created, because the manager is handed over at construction.
void GtkWindowHost::add_user_scripts(WebKitUserContentManager* ucm) {
  // Before the page's own scripts, in this order: the internal bridge object, the page API
  // scripts, the shell facility's and the opener facility's click scripts.
  std::vector<std::string_view> scripts{internals_script()};
  if (app_.context().config.with_global_api)
    for (auto s : app_.context().page_api_scripts.scripts) scripts.push_back(s);
  if (app_.options().shell) scripts.push_back(shell_click_script());
  if (app_.options().opener && app_.options().opener->open_links) scripts.push_back(opener_click_script());
  for (auto s : scripts) {
    std::string source(s);
    WebKitUserScript* us =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    // The manager keeps its own reference, so the local one is dropped straight away.
    webkit_user_content_manager_add_script(ucm, us);
    webkit_user_script_unref(us);
  }

  // The same pattern serves twice: as the allow list of the first relay and as the block list of
  // the remote one. A top-level page therefore gets exactly one of the two, and no call is posted
  // twice.
  const std::string allow = std::string(kAppOrigin) + "/*";
  const char* allow_list[] = {allow.c_str(), nullptr};
  g_signal_connect(ucm, "script-message-received::webframe",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
                     static_cast<GtkWindowHost*>(self)->on_bridge_message(js_string(result));
                   }),
                   this);
  // Registered after the signal is connected, so that no message can arrive without a receiver.
  webkit_user_content_manager_register_script_message_handler_in_world(ucm, kRelayHandler, kRelayWorld);
  WebKitUserScript* relay = webkit_user_script_new_for_world(
      kRelayScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kRelayWorld, allow_list, nullptr);
  webkit_user_content_manager_add_script(ucm, relay);
  webkit_user_script_unref(relay);

  g_signal_connect(ucm, "script-message-received::webframe-remote",
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
                     static_cast<GtkWindowHost*>(self)->on_bridge_message(js_string(result));
                   }),
                   this);
  webkit_user_content_manager_register_script_message_handler_in_world(ucm, "webframe-remote",
                                                                       kRemoteRelayWorld);
  std::string remote_source(kRelayScript);
  // The hyphen in the new name rules out dot access, hence the brackets. The search text must
  // occur in kRelayScript exactly as written: if it did not, find would return npos and replace
  // would throw std::out_of_range.
  remote_source.replace(remote_source.find("messageHandlers.webframe"),
                        std::strlen("messageHandlers.webframe"), "messageHandlers['webframe-remote']");
  WebKitUserScript* remote_relay = webkit_user_script_new_for_world(
      remote_source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kRemoteRelayWorld, nullptr, allow_list);
  webkit_user_content_manager_add_script(ucm, remote_relay);
  webkit_user_script_unref(remote_relay);

  if (app_.options().dom_content_loaded_probe) {
    g_signal_connect(
        ucm, "script-message-received::probe",
        G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
          auto& app = static_cast<GtkWindowHost*>(self)->app_;
          // The page's timing is merged with the served requests and the list is cleared, so with
          // several loads each report covers the requests since the previous one.
          app.options().dom_content_loaded_probe(app.probe_timing(js_string(result)));
        }),
        this);
    webkit_user_content_manager_register_script_message_handler_in_world(ucm, kProbeHandler, kProbeWorld);
    // data() can be passed as a C string because the view covers a whole string literal, which
    // ends in a zero.
    WebKitUserScript* probe = webkit_user_script_new_for_world(
        kDomContentLoadedProbeScript.data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kProbeWorld, nullptr, nullptr);
    webkit_user_content_manager_add_script(ucm, probe);
    webkit_user_script_unref(probe);
  }
}

// Order matters: scripts and settings are ready before the view, its signals are connected before
// the load starts, and the window is shown last. There is no failing step at present, so the
// Result is always a success.
Result<> GtkWindowHost::create() {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, s_.devtools);
  // Without this, scripted opens never reach the create signal and so never the handler.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  add_user_scripts(ucm);

  // The context, the content manager and the automation flag are fixed at construction, which is
  // why the view is made through g_object_new.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", app_.web_context(), "settings",
                                       settings, "user-content-manager", ucm, "is-controlled-by-automation",
                                       app_.options().allow_automation ? TRUE : FALSE, nullptr));
  g_object_unref(settings);
  g_object_unref(ucm);

  g_signal_connect(view_, "create", G_CALLBACK(&GtkWindowHost::on_create), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(&GtkWindowHost::on_decide_policy), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(&GtkWindowHost::on_load_changed), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(&GtkWindowHost::on_context_menu), this);
  // A page's own close request is acted on only under automation; otherwise the signal stays
  // unconnected here.
  if (app_.options().allow_automation)
    g_signal_connect(view_, "close", G_CALLBACK(&GtkWindowHost::on_view_close), this);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, s_.title.c_str());
  gtk_window_set_default_size(window_, static_cast<int>(s_.width), static_cast<int>(s_.height));
  if (s_.min_inner_size)
    gtk_widget_set_size_request(GTK_WIDGET(view_), static_cast<int>(s_.min_inner_size->first),
                                static_cast<int>(s_.min_inner_size->second));
  gtk_window_set_resizable(window_, s_.resizable);
  if (s_.centered) gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  if (const auto& icon = app_.context().default_window_icon; icon && icon->width && icon->height) {
    GBytes* px = g_bytes_new(icon->rgba.data(), icon->rgba.size());
    // The last argument is the row length in bytes, four per pixel: an icon 32 wide has rows of
    // 128. The pixel vector must hold width * height * 4 bytes. The pixbuf refers to the copied
    // bytes, so they outlive this block.
    GdkPixbuf* pb =
        gdk_pixbuf_new_from_bytes(px, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon->width),
                                  static_cast<int>(icon->height), static_cast<int>(icon->width * 4));
    g_bytes_unref(px);
    gtk_window_set_icon(window_, pb);
    g_object_unref(pb);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(&GtkWindowHost::on_destroy), this);
  if (s_.maximized) gtk_window_maximize(window_);
  if (s_.fullscreen) gtk_window_fullscreen(window_);

  std::string uri =
      s_.url.kind == WebviewUrl::Kind::App
          ? std::string(kAppOrigin) + "/" +
                (s_.url.value.empty() || s_.url.value[0] != '/' ? s_.url.value : s_.url.value.substr(1))
          : s_.url.value;
  webkit_web_view_load_uri(view_, uri.c_str());
  // A hidden window still gets its view marked as shown, so that showing the window later is
  // enough to reveal the page.
  if (s_.visible)
    gtk_widget_show_all(GTK_WIDGET(window_));
  else
    gtk_widget_show(GTK_WIDGET(view_));
  return {};
}

// Where requests for a new window end, from on_create and on_decide_policy alike. Without a
// handler the request is dropped. The features passed are defaults, not those the page asked for.
void GtkWindowHost::hand_off(const char* uri) {
  std::string url = uri ? uri : "";
  if (s_.on_new_window) s_.on_new_window(url, NewWindowFeatures{});
}

GtkWidget* GtkWindowHost::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  static_cast<GtkWindowHost*>(self)->hand_off(req ? webkit_uri_request_get_uri(req) : nullptr);
  return nullptr;  // denied: no window, no navigation
}

gboolean GtkWindowHost::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer self) {
  // FALSE leaves ordinary navigations and responses to WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return FALSE;
  // target=_blank links and forms (also inside frames) come here; ignoring the decision keeps
  // them from reaching the create signal, so each request is handed off once.
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* req = webkit_navigation_action_get_request(action);
  static_cast<GtkWindowHost*>(self)->hand_off(req ? webkit_uri_request_get_uri(req) : nullptr);
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void GtkWindowHost::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self) {
  // A new document has no callbacks of the old one: forget its listeners.
  if (event == WEBKIT_LOAD_COMMITTED) {
    auto* host = static_cast<GtkWindowHost*>(self);
    // Done at commit and not at the start of the load, because until then the old document is
    // still showing and a failed or cancelled load would leave it without its listeners.
    host->app_.events().drop_window(host->s_.label);
  }
}

gboolean GtkWindowHost::on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                        WebKitHitTestResult*, gpointer self) {
  if (static_cast<GtkWindowHost*>(self)->s_.devtools) return FALSE;
  for (GList* it = webkit_context_menu_get_items(menu); it;) {
    auto* item = static_cast<WebKitContextMenuItem*>(it->data);
    // Advance before removing, since removal frees the list node that it points at.
    it = it->next;
    if (webkit_context_menu_item_get_stock_action(item) == WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT)
      webkit_context_menu_remove(menu, item);
  }
  return FALSE;
}

void GtkWindowHost::on_view_close(WebKitWebView*, gpointer self) {
  static_cast<GtkWindowHost*>(self)->close();
}

// Runs however the window is closed, except from the destructor, which disconnects it first. The
// pointers are nulled before the app is told, so code that still holds the host finds no stale
// widgets.
void GtkWindowHost::on_destroy(GtkWidget*, gpointer self) {
  auto* host = static_cast<GtkWindowHost*>(self);
  // The content manager can outlive this host by a little while the view is finalized.
  if (host->view_)
    g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(host->view_), host);
  host->window_ = nullptr;
  host->view_ = nullptr;
  // A copy, because window_destroyed erases the map entry and s_ may die with the host while the
  // label is still in use.
  std::string label = host->s_.label;
  host->app_.window_destroyed(label);  // may release `host`
}

// Turns one relay message into a command call and its reply. The relay's envelope is unpacked, the
// inner message parsed, the caller's origin worked out, the command dispatched, and the outcome
// returned as a script that calls back into the page.
void GtkWindowHost::on_bridge_message(const std::string& text) {
  // Malformed input is dropped without a reply, since the callback ids are known only once
  // parse_invoke succeeds. A missing key reads as null here, so the type tests cover absence as
  // well.
  nlohmann::json envelope = nlohmann::json::parse(text, nullptr, false);
  if (!envelope.is_object() || !envelope["message"].is_string()) return;
  std::optional<InvokeMessage> msg = parse_invoke(envelope["message"].get<std::string>());
  if (!msg) return;
  // The view's own address is compared along with the one the relay reports, so that the script's
  // word alone does not make a call local.
  const char* uri = view_ ? webkit_web_view_get_uri(view_) : nullptr;
  std::string href = envelope["href"].is_string() ? envelope["href"].get<std::string>() : "";
  bool top = envelope["top"].is_boolean() && envelope["top"].get<bool>();
  CallOrigin origin{s_.label, is_local_call(uri ? uri : "", href, top)};

  CommandOutcome outcome;
  // A command such as "plugin:shell|open" is refused when the application was built without that
  // facility. This happens before dispatch, and the page gets a failure instead of a call that
  // never settles.
  auto refused_facility = [&](std::string_view prefix, bool present) {
    return !present && std::string_view(msg->cmd).substr(0, prefix.size()) == prefix;
  };
  if (refused_facility("plugin:shell|", app_.options().shell.has_value()) ||
      refused_facility("plugin:opener|", app_.options().opener.has_value())) {
    outcome =
        CommandOutcome::failure(msg->cmd + " not allowed: its facility is not part of this application");
  } else {
    CommandEnv env{
        app_.context(), *this, app_.events(), app_.launcher(),
        [this](std::string_view event, const nlohmann::json& payload) { app_.emit(event, payload); }};
    // Exceptions become failures here, because this function is called from a C signal handler and
    // they must not unwind through GLib frames.
    try {
      outcome = dispatch_command(*msg, origin, env);
    } catch (const std::exception& e) {
      outcome = CommandOutcome::failure(e.what());
    }
  }
  // Exactly one of the two ids is called, so the page's promise is either resolved or rejected.
  eval_script(callback_script(outcome.ok ? msg->callback : msg->error, outcome.value));
}

}  // namespace

}  // namespace gtk

// The options are moved out, so a builder is good for one build. The app is on the heap before
// init hands out its address, and returning the unique_ptr does not change that address. If init
// fails, the app is destroyed along with whatever it had acquired.
Result<std::unique_ptr<App>> AppBuilder::build(AppContext ctx) {
  auto app = std::make_unique<gtk::GtkApp>(std::move(ctx), std::move(o_));
  if (Result<> r = app->init(); !r) return r.error();
  return std::unique_ptr<App>(std::move(app));
}

}  // namespace webframe
