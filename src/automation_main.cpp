// Test executable: the product's shell with WebDriver automation allowed. WebKitWebDriver starts
// it without a flag (it sets WEBKIT_INSPECTOR_SERVER). Switches, for tests only:
//   TORVANEL_TEST_CONTEXT=failing   build the context with the failing test builder (exit 101)
//   TORVANEL_TEST_PROBE=1           print "[probe] dom-content-loaded <page timing JSON>" at each
//                                   DOMContentLoaded
//   TORVANEL_TEST_PROXY=<uri>       send the web view's traffic through this proxy
//   TORVANEL_TEST_CERT=<pem file>, TORVANEL_TEST_CERT_HOST=<host>   trust this certificate there
#include <cstdio>
#include <cstdlib>
#include <string>

#include "context/app_context.h"
#include "shell.h"

namespace {
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
}  // namespace

int main() {
  torvanel::ShellOptions options;
  options.allow_automation = true;
  if (env("TORVANEL_TEST_CONTEXT") == "failing") options.build_context = &torvanel::build_failing_app_context;
  if (env("TORVANEL_TEST_PROBE") == "1")
    options.dom_content_loaded_probe = [](const std::string& timing) {
      std::printf("[probe] dom-content-loaded %s\n", timing.c_str());
      std::fflush(stdout);
    };
  if (!env("TORVANEL_TEST_PROXY").empty() || !env("TORVANEL_TEST_CERT").empty())
    options.test_network = webframe::AppOptions::TestNetwork{
        env("TORVANEL_TEST_PROXY"), env("TORVANEL_TEST_CERT"), env("TORVANEL_TEST_CERT_HOST")};
  torvanel::run_desktop_shell(options);
}
