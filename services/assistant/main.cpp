// torvanel-assistant: the settlement assistant stand-in.
//   --listen HOST:PORT     (default 127.0.0.1:18889)
//   --data DIR             (default $XDG_DATA_HOME or ~/.local/share, + /torvanel-assistant)
//   --reset                start from a fresh database with the fixture persons
//   --allow-origin ORIGIN  repeatable, added to the default origins
//   --seed DIR             the fixture files (default: the source tree's seed folder)
//   --quiet                no request log
#include <filesystem>
#include <iostream>

#include "assistant/assistant.h"
#include "common/datadir.h"
#include "common/origins.h"

#ifndef TORVANEL_ASSISTANT_SEED_DIR
#define TORVANEL_ASSISTANT_SEED_DIR "seed"
#endif

namespace fs = std::filesystem;

namespace {

int usage(const std::string& problem) {
  std::cerr << "torvanel-assistant: " << problem << "\n"
            << "options: --listen HOST:PORT --data DIR --reset --allow-origin ORIGIN --seed DIR --quiet\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string listen = "127.0.0.1:18889";
  fs::path dataDir = svc::defaultDataDir("torvanel-assistant");
  fs::path seedDir = TORVANEL_ASSISTANT_SEED_DIR;
  bool reset = false, quiet = false;
  std::vector<std::string> origins = svc::defaultOrigins();
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--listen" && i + 1 < argc) {
      listen = argv[++i];
    } else if (a == "--data" && i + 1 < argc) {
      dataDir = argv[++i];
    } else if (a == "--seed" && i + 1 < argc) {
      seedDir = argv[++i];
    } else if (a == "--allow-origin" && i + 1 < argc) {
      origins.push_back(argv[++i]);
    } else if (a == "--reset") {
      reset = true;
    } else if (a == "--quiet") {
      quiet = true;
    } else {
      return usage("unknown or incomplete option " + a);
    }
  }
  svc::ServerOptions options;
  if (!svc::parseListen(listen, options.host, options.port)) return usage("--listen needs HOST:PORT");
  options.allowedOrigins = origins;
  options.logRequests = !quiet;

  try {
    fs::create_directories(dataDir);
    if (reset) {
      for (const char* f : {"assistant.db", "assistant.db-wal", "assistant.db-shm"}) fs::remove(dataDir / f);
    }
    assistant::Assistant app(dataDir / "assistant.db", seedDir);
    svc::Router router;
    app.routes(router);
    svc::HttpServer server(options, std::move(router));
    server.addWebSocket("/chs/ws/medical", app.socketHandlers());
    unsigned short port = server.start();
    std::cout << "listening on http://" << options.host << ":" << port << std::endl;
    server.run(true);
    std::cout << "stopped" << std::endl;
  } catch (const std::exception& e) {
    std::cerr << "torvanel-assistant: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
