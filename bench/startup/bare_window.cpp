// The baseline of the start-up benchmark: a bare WebKitGTK window that loads a trivial page from
// a custom scheme and prints "[probe] dom-content-loaded <page timing JSON>" at DOMContentLoaded,
// with the same probe script as the shell's test executable (webframe/gtk/backend.h).
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>

#include "webframe/gtk/backend.h"

namespace {

constexpr const char* kPage = "<!doctype html><html><head><title>bare</title></head><body>bare</body></html>";

// Answers every address of the scheme with the same page. The stream reads kPage in place and gets
// no destroy function, because the text is a constant that outlives it.
void serve(WebKitURISchemeRequest* request, gpointer) {
  GInputStream* stream =
      g_memory_input_stream_new_from_data(kPage, static_cast<gssize>(std::strlen(kPage)), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(kPage)), "text/html");
  // The request holds its own reference while it reads; this drops the one from creation.
  g_object_unref(stream);
}

void on_probe(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  char* timing = jsc_value_to_string(webkit_javascript_result_get_js_value(result));
  std::printf("[probe] dom-content-loaded %s\n", timing ? timing : "{}");
  // Standard output is block-buffered when it is a pipe, so without the flush the line could stay
  // here while startup_bench waits for it.
  std::fflush(stdout);
  g_free(timing);
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // Both directories follow XDG_DATA_HOME and XDG_CACHE_HOME, which startup_bench sets to a new
  // profile for each run.
  char* data = g_build_filename(g_get_user_data_dir(), "bare-window", nullptr);
  char* cache = g_build_filename(g_get_user_cache_dir(), "bare-window", nullptr);
  WebKitWebsiteDataManager* dm =
      webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory", cache, nullptr);
  WebKitWebContext* ctx = webkit_web_context_new_with_website_data_manager(dm);
  webkit_web_context_register_uri_scheme(ctx, "bare", serve, nullptr, nullptr);

  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  // Connected before the handler is registered, so no message can arrive without a listener. The
  // detail after "::" must equal the handler's name.
  g_signal_connect(ucm, "script-message-received::probe", G_CALLBACK(on_probe), nullptr);
  // The first "probe" is the handler, the second the script world; the script below must be added
  // to that same world to reach it.
  webkit_user_content_manager_register_script_message_handler_in_world(ucm, "probe", "probe");
  // The shell's probe script, so both sides measure the same way.
  WebKitUserScript* probe = webkit_user_script_new_for_world(
      webframe::gtk::kDomContentLoadedProbeScript.data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, "probe", nullptr, nullptr);
  webkit_user_content_manager_add_script(ucm, probe);
  webkit_user_script_unref(probe);

  // The context and the content manager can only be given at construction, hence g_object_new with
  // properties.
  GtkWidget* view = GTK_WIDGET(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", ctx, "user-content-manager", ucm, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/index.html");
  gtk_window_maximize(GTK_WINDOW(window));
  gtk_widget_show_all(window);
  // Blocks until the window is destroyed; under startup_bench the process is ended by a signal
  // instead.
  gtk_main();
  g_free(data);
  g_free(cache);
  return 0;
}
