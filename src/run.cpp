/*
 * Runs the program from start to exit in a fixed order: DPI awareness, the builder's facilities
 * and hooks, the context, then the application's run loop. The context is built on its own thread
 * and moved into the application. An error from building or running goes to fatal.
 */
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "context/app_context.h"
#include "context/asset_provider.h"
#include "shell.h"
#include "webframe/gtk/backend.h"

namespace torvanel {

void run_desktop_shell() { run_desktop_shell(ShellOptions{}); }

void run_desktop_shell(const ShellOptions& options) {
  webframe::gtk::LinuxDpiAwareness dpi;
  declare_dpi_awareness(dpi, std::cerr);

  webframe::AppBuilder builder;
  builder.plugin(webframe::ShellFacility{});
  builder.plugin(webframe::OpenerFacility::Builder().open_js_links_on_click(true).build());
  builder.setup(&setup_main_window);
  if (options.allow_automation) builder.allow_automation(true);
  if (options.dom_content_loaded_probe) builder.dom_content_loaded_probe(options.dom_content_loaded_probe);
  if (options.test_network) builder.test_network(*options.test_network);

  // An empty std::function tests as false, which selects the generated context.
  ContextBuilder build = options.build_context ? options.build_context : ContextBuilder(&build_app_context);
  webframe::AppContext ctx = build_context_on_startup_thread(build, embedded_asset_provider());

  auto app = builder.build(std::move(ctx));
  if (!app)
    fatal("error while running " + std::string(webframe::kFrameworkName) +
          " application: " + app.error().message);
  webframe::Result<> ran = app.value()->run();
  if (!ran)
    fatal("error while running " + std::string(webframe::kFrameworkName) +
          " application: " + ran.error().message);
  // Flushes the open output streams; the exit keeps the promise never to return.
  std::fflush(nullptr);
  std::exit(0);
}

}  // namespace torvanel
