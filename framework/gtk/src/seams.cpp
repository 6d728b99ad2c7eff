/*
 * Decides whether a call comes from the application's own page, and hands URLs and files to the
 * desktop through GIO. The launcher methods report by string: empty means success, anything else
 * is the error text. Revealing files first asks the file manager over the session bus and, if that
 * fails, falls back to opening a folder through the URL launch.
 */
#include <gio/gio.h>

#include <memory>

#include "webframe/gtk/backend.h"

namespace webframe::gtk {

namespace {

struct GErrorDeleter {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, GErrorDeleter>;

// Takes ownership of the error; the text is copied into the result before the error is freed.
std::string take_message(GError* raw) {
  ErrorPtr e(raw);
  return e && e->message && *e->message ? e->message : "unknown error";
}

// A local path or a file: URI as a file: URI, or empty when it is neither.
std::string as_file_uri(const std::string& item) {
  GFile* file = g_str_has_prefix(item.c_str(), "file:") ? g_file_new_for_uri(item.c_str())
                                                        : g_file_new_for_path(item.c_str());
  char* uri = g_file_get_uri(file);
  std::string out = uri ? uri : "";
  g_free(uri);
  g_object_unref(file);
  return out;
}

}  // namespace

bool is_app_uri(std::string_view uri) {
  constexpr std::string_view kPrefix = "app://localhost";
  if (uri.substr(0, kPrefix.size()) != kPrefix) return false;
  std::string_view rest = uri.substr(kPrefix.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool is_local_call(std::string_view webview_uri, std::string_view relay_href, bool relay_top) {
  return relay_top && is_app_uri(webview_uri) && is_app_uri(relay_href);
}

std::string GioUrlLauncher::open_url(std::string_view url) {
  GError* err = nullptr;
  // A string_view need not be null-terminated, so the C call gets a copy.
  std::string text(url);
  if (!g_app_info_launch_default_for_uri(text.c_str(), nullptr, &err)) return take_message(err);
  return {};
}

std::string GioUrlLauncher::reveal_items(const std::vector<std::string>& paths) {
  if (paths.empty()) return "no items to reveal";
  std::vector<std::string> uris;
  for (const auto& p : paths) {
    std::string uri = as_file_uri(p);
    // One bad item refuses the whole request before anything is shown.
    if (uri.empty()) return "not a file item: " + p;
    uris.push_back(std::move(uri));
  }
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (bus) {
    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("as"));
    for (const auto& u : uris) g_variant_builder_add(&list, "s", u.c_str());
    // Blocks for up to 5000 ms. The call consumes the floating parameters, and building them ends
    // the list builder, so neither is freed here.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(ass)", &list, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &err);
    g_object_unref(bus);
    if (reply) {
      g_variant_unref(reply);
      return {};
    }
  }
  if (err) g_error_free(err);
  // No file manager service: open the folder that holds the first item.
  GFile* file = g_file_new_for_uri(uris.front().c_str());
  GFile* parent = g_file_get_parent(file);
  g_object_unref(file);
  if (!parent) return "item has no parent folder: " + paths.front();
  char* parent_uri = g_file_get_uri(parent);
  g_object_unref(parent);
  std::string result = open_url(parent_uri);
  g_free(parent_uri);
  return result;
}

}  // namespace webframe::gtk
