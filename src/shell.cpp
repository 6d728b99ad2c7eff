/*
 * Supplies the steps that start-up is made of: DPI declaration, building the context on a thread
 * with a larger stack, and creating the main window with its new-window handler. The context
 * travels through a job record shared by the two threads, and joining the thread is what makes its
 * result readable. Start-up failures that cannot be survived end the process with status 101,
 * while a DPI refusal or a failed emit is only logged.
 */
#include "shell.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <utility>

namespace torvanel {

namespace {

// Lives on the waiting caller's stack and borrows the builder, so the caller must not return
// before the thread has ended.
struct StartupJob {
  const ContextBuilder* build;
  webframe::AssetProvider assets;
  std::optional<webframe::AppContext> result;
};

// Exceptions are caught here because one leaving a thread's entry function would terminate the
// process without this message and status.
void* run_startup_job(void* arg) {
  auto* job = static_cast<StartupJob*>(arg);
  pthread_setname_np(pthread_self(), kStartupThreadName);
  try {
    job->result.emplace((*job->build)(job->assets));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[%s] the generated application context panicked during creation: %s\n",
                 std::string(webframe::kFrameworkName).c_str(), e.what());
    std::fflush(stderr);
    // Ends the whole process at once, without destructors or exit handlers, while the main thread
    // still waits in the join. Standard error is flushed by hand for that reason.
    std::_Exit(101);
  } catch (...) {
    std::fprintf(stderr, "[%s] the generated application context panicked during creation\n",
                 std::string(webframe::kFrameworkName).c_str());
    std::fflush(stderr);
    std::_Exit(101);
  }
  return nullptr;
}

}  // namespace

void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::_Exit(101);
}

std::string dpi_failure_line(std::intptr_t result) {
  char hex[16];
  // Narrowing to 32 bits first limits the text to eight digits: -4 prints as fffffffc, not as a
  // 64-bit value.
  std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(static_cast<std::uint32_t>(result)));
  return "[" + std::string(webframe::kFrameworkName) + "] SetProcessDpiAwarenessContext failed: 0x" + hex +
         "\n";
}

void declare_dpi_awareness(webframe::DpiAwareness& dpi, std::ostream& err) {
  std::intptr_t result = dpi.set_per_monitor_v2();
  // Only a positive result counts as success; zero and negative values are reported.
  if (result > 0) return;
  err << dpi_failure_line(result) << std::flush;
}

webframe::AppContext build_context_on_startup_thread(const ContextBuilder& build,
                                                     webframe::AssetProvider assets) {
  StartupJob job{&build, assets, std::nullopt};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = pthread_attr_setstacksize(&attr, kStartupStackSize);
  pthread_t thread;
  // rc carries the first error, so a refused stack size skips the creation and reaches the same
  // fatal call.
  if (rc == 0) rc = pthread_create(&thread, &attr, &run_startup_job, &job);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
  pthread_join(thread, nullptr);
  // The result is set here, since a builder that throws ends the process before the join returns.
  return std::move(*job.result);
}

webframe::NewWindowResponse hand_off_new_window(webframe::EventEmitter& app, const std::string& url,
                                                const webframe::NewWindowFeatures&, std::ostream& err) {
  err << "[home-diag] on_new_window url=" << url << '\n' << std::flush;
  webframe::Result<> sent = app.emit("home-open-external", nlohmann::json(url));
  // A failed emit doesn't change the answer: the request is denied either way.
  if (!sent) err << "[home-diag] emit failed: " << sent.error().message << '\n' << std::flush;
  return webframe::NewWindowResponse::Deny;
}

webframe::Result<> setup_main_window(webframe::App& app) {
  webframe::App* handle = &app;  // the handler's own handle; the application outlives its window
  auto window = app.window_builder("main", webframe::WebviewUrl::app("index.html"))
                    .title("Torvanel")
                    .inner_size(1440, 900)
                    .min_inner_size(1280, 720)
                    .resizable(true)
                    .maximized(true)
                    .visible(true)
                    .center()
                    .fullscreen(false)
                    .devtools(false)
                    .on_new_window([handle](const std::string& url, const webframe::NewWindowFeatures& f) {
                      return hand_off_new_window(*handle, url, f, std::cerr);
                    })
                    .build();
  if (!window) return window.error();
  return {};  // the application keeps the window; our handle goes here
}

}  // namespace torvanel
