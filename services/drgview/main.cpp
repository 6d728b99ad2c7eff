// torvanel-drgview: the DRG view service stand-in.
//   --listen HOST:PORT     (default 127.0.0.1:18888)
//   --seed DIR             the seed files (default: the source tree's seed folder)
//   --allow-origin ORIGIN  repeatable, added to the default origins
//   --quiet                no request log
#include <filesystem>
#include <iostream>

#include "common/origins.h"
#include "drgview/drgview.h"

#ifndef TORVANEL_DRGVIEW_SEED_DIR
#define TORVANEL_DRGVIEW_SEED_DIR "seed"
#endif

namespace {

int usage(const std::string& problem) {
  std::cerr << "torvanel-drgview: " << problem << "\n"
            << "options: --listen HOST:PORT --seed DIR --allow-origin ORIGIN --quiet\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string listen = "127.0.0.1:18888";
  std::filesystem::path seedDir = TORVANEL_DRGVIEW_SEED_DIR;
  bool quiet = false;
  std::vector<std::string> origins = svc::defaultOrigins();
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--listen" && i + 1 < argc) {
      listen = argv[++i];
    } else if (a == "--seed" && i + 1 < argc) {
      seedDir = argv[++i];
    } else if (a == "--allow-origin" && i + 1 < argc) {
      origins.push_back(argv[++i]);
    } else if (a == "--quiet") {
      quiet = true;
    } else {
      return usage("unknown or incomplete option " + a);
    }
  }
  svc::ServerOptions options = drgview::serverOptions(origins);
  if (!svc::parseListen(listen, options.host, options.port)) return usage("--listen needs HOST:PORT");
  options.logRequests = !quiet;

  try {
    // The orders' dates count back from today, fixed for the life of the process.
    drgview::DrgView app(seedDir, drgview::localToday());
    svc::Router router;
    app.routes(router);
    svc::HttpServer server(options, std::move(router));
    unsigned short port = server.start();
    std::cout << "listening on http://" << options.host << ":" << port << " (" << app.orderCount()
              << " retail orders)" << std::endl;
    server.run(true);
    std::cout << "stopped" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "torvanel-drgview: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
